#pragma once

#include "proxy/ProxyAddress.h"

#include <QString>

namespace pellorin::ui {

// Why a line of the proxy list is not used, as the window says it: "没有端口：请写作 主机:端口".
QString AddressProblemText(const proxy::AddressProblem& problem);

} // namespace pellorin::ui
