// What moves a described machine while a page is served: its clock, following the wall clock
// (or held, moving only when told), and its file, merged in again whenever it changes. Nothing
// here runs inside an operation: each step is handed to the owner's turn, which runs it only
// when no operation is under way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace vardle {

class MachineDriver {
  public:
    // turn runs the step it is given when nothing else runs, or drops it (the next tick comes).
    using Turn = std::function<void(const std::function<void()>& step)>;

    MachineDriver(Machine& machine, Turn turn);
    ~MachineDriver();
    MachineDriver(const MachineDriver&) = delete;
    MachineDriver& operator=(const MachineDriver&) = delete;

    // From now on the machine's clock moves with the wall clock between operations, so that
    // its timers and completions come as on a real machine. Not called: the clock moves only
    // by advance().
    void followWallClock();
    // The described machine's file, merged in again (as a merge patch) whenever it changes, so
    // that a served page can be shown a changing machine.
    void followFile(std::string path);

    // Moves the machine's clock by seconds; meant for the owner's turn.
    void advance(double seconds) { machine_.advance(seconds); }

  private:
    void ensureTimer();
    void tick();
    void reloadFile();

    Machine& machine_;
    Turn turn_;
    unsigned timer_ = 0;
    bool wallClock_ = false;
    int64_t lastTick_ = 0;
    std::string file_;
    int64_t fileStamp_ = 0;
};

}  // namespace vardle
