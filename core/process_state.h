// Values shared by every core object of the process. They live here, with one owner, so that
// what one core sets the others see, and a test can start from a clean process.
#pragma once

#include <cstdint>

namespace vardle {

struct ProcessState {
    // Alerts are allowed: set at load, cleared before sleep, set again 15 seconds after wake.
    bool growlEnabled = false;
    // The power-manager connection, opened by the first core of the process and closed with
    // the last one, so that one core's teardown never closes it under the others.
    uint32_t root_port = 0;
    int rootPortUsers = 0;
    // The swap size of the last measurement, in megabytes: every core shows the same figure.
    int32_t swap = 0;
    // The controller connection, opened by the first sensors sampler of the process and
    // closed with the last one.
    uint32_t smc_conn = 0;
    int smcConnUsers = 0;
};

// The process's values.
ProcessState& processState();
// Back to the values of a process that has loaded no core, for tests.
void resetProcessState();

}  // namespace vardle
