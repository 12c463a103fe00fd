#pragma once

#include "history/HistoryRecords.h"

#include <QString>

#include <optional>
#include <string_view>

namespace pellorin::ui {

// A change of rank as the window writes it: "↑3" (moved up), "↓2" (down), "=" (the same); ""
// when there is no number to compare.
QString ChangeText(std::optional<int> change);

// A page status word of the history ("ok", "blocked", …) in the window's words.
QString PageStatusText(std::string_view word);

// A time of the history as a local date, "2026-12-10", and as a date with the time of day.
QString LocalDate(history::UtcSeconds time);
QString LocalDateTime(history::UtcSeconds time);

// The rank cell's tooltip part about the previous check: "上次：12（2026-12-10），↑3"; without a
// number to compare, "上次：-（2026-12-10）".
QString PreviousRankTip(const history::PreviousRank& previous, std::string_view currentRank);

// The history's message when it cannot be used, for the status label and the message box.
QString HistoryProblemText(const QString& detail, bool whileRecording);

} // namespace pellorin::ui
