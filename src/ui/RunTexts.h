#pragma once

#include "run/RunObserver.h"
#include "run/RunState.h"

#include <QString>

#include <chrono>

namespace pellorin::ui {

// What the main window shows of a run.
QString StartCaption(run::RunState state); // the start button: start, pause or resume
QString RunningStatus();
QString SmartWaitStatus(const QString& minutes); // minutes as typed
// The run backs off after a verification page; minutes: what is left, rounded up.
QString BackOffStatus(long long minutes);
// The minutes left of a back-off, rounded up.
long long MinutesLeft(std::chrono::milliseconds left);
QString FinishingStatus();
// After the proxy count in the status, while every proxy of the run is failing.
QString NoUsableProxyNote();
// "查询已完成！", and how many keywords got no result page when there were any; "查询未全部
// 完成！" when some keywords could not be queried at all.
QString CompletionStatus(const run::RunSummary& summary);
QString RefusalText(run::Refusal reason);
// The message after a run some of whose keywords were never queried.
QString UnqueriedMessage(int keywords);

} // namespace pellorin::ui
