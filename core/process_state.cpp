/*
 * Keeps one set of values that a reset returns to its defaults.
 */
#include "core/process_state.h"

namespace vardle {

namespace {
ProcessState state;
}  // namespace

ProcessState& processState() {
    return state;
}

void resetProcessState() {
    state = ProcessState();
}

}  // namespace vardle
