// A second program writing the history, for the tests of two programs at once and of a program
// killed half-way.
//   history_writer FILE SITE ROWS          records a check of ROWS rows, each row its own transaction
//   history_writer FILE SITE ROWS --hold   records ROWS rows through a recorder, says "written" once
//                                          they are committed, then waits to be killed
#include "history/HistoryRecorder.h"
#include "history/SqliteHistoryStore.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace pellorin::history;

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const std::string site = argv[2];
    const int rows = std::stoi(argv[3]);
    const bool hold = argc > 4 && std::strcmp(argv[4], "--hold") == 0;
    try {
        SqliteHistoryStore store(argv[1]);
        Check check;
        check.started = 1;
        check.sites = {site};
        if (hold) {
            HistoryRecorder recorder(store, check);
            for (int k = 0; k < rows; ++k)
                recorder.Add({"keyword " + std::to_string(k), site, std::to_string(k + 1), "", "ok", 2});
            recorder.WaitUntilWritten();
            if (recorder.Error())
                throw *recorder.Error();
            std::cout << "written" << std::endl;
            char byte;
            while (::read(STDIN_FILENO, &byte, 1) != 0) { // until killed, or the test's end of the pipe closes
            }
            return 0;
        }
        CheckId id = store.RecordCheck(check);
        for (int k = 0; k < rows; ++k)
            store.RecordResults(id, std::vector<Result>{{"keyword " + std::to_string(k), site, "1", "", "ok", 2}});
        store.EndCheck(id, 3, CheckEnd::Finished);
    } catch (const HistoryError& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
