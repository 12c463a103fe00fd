/*
 * Joins texts into one string with line breaks between them and splits it back; a text holding a
 * line break would come back as two.
 */
#include "queue/QueueRecords.h"

namespace pellorin::queue {

std::string JoinLines(const std::vector<Text>& texts)
{
    std::string joined;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        if (k > 0)
            joined += '\n';
        joined += texts[k];
    }
    return joined;
}

std::vector<Text> SplitLines(const std::string& joined)
{
    std::vector<Text> texts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = joined.find('\n', from);
        // Takes the rest of the string when no break follows; an empty string gives one empty
        // text, and "a\n" gives "a" and "".
        texts.emplace_back(joined.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return texts;
}

} // namespace pellorin::queue
