#pragma once

#include "linux/logind.h"

namespace qvsvc {

// The service asks logind through the host core's client.
using qvhc::Logind;
using qvhc::LogindSession;

}  // namespace qvsvc
