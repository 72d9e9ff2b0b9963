#include "platform/machine/described_machine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/linux/posix_files.h"
#include "platform/power_message_names.h"

namespace vardle {

namespace {

uint32_t pageCount(const Json& j) {
    int64_t v = j.asInt(0);
    if (v < 0) return 0;
    return static_cast<uint32_t>(std::min<int64_t>(v, std::numeric_limits<uint32_t>::max()));
}

class MachineHostStatistics : public HostStatistics {
  public:
    explicit MachineHostStatistics(DescribedMachine& m) : m_(m) {}
    std::optional<VmStatistics> vmStatistics() override {
        const Json& vm = m_.description().at({"host", "vm"});
        if (!vm.isObject()) return std::nullopt;  // no figures: the query is refused
        VmStatistics s;
        s.freeCount = pageCount(vm["free"]);
        s.activeCount = pageCount(vm["active"]);
        s.inactiveCount = pageCount(vm["inactive"]);
        s.wireCount = pageCount(vm["wired"]);
        return s;
    }

  private:
    DescribedMachine& m_;
};

// "swap": {"files": {"swapfile0": 67108864, "sleepimage": 1024, "swapfile1": null}}: a size
// of null is an entry whose attributes can't be read.
class MachineSwapFiles : public SwapFiles {
  public:
    explicit MachineSwapFiles(DescribedMachine& m) : m_(m) {}
    std::vector<std::string> list() override {
        std::vector<std::string> names;
        for (auto& [name, size] : m_.description().at({"swap", "files"}).asObject())
            names.push_back(name);
        return names;
    }
    std::optional<int64_t> sizeOf(const std::string& relativePath) override {
        const Json* size = m_.description().at({"swap", "files"}).find(relativePath);
        if (!size || !size->isNumber()) return std::nullopt;
        return size->asInt();
    }

  private:
    DescribedMachine& m_;
};

class MachineClock : public Clock {
  public:
    explicit MachineClock(DescribedMachine& m) : m_(m) {}
    double now() override { return m_.now(); }
    uint64_t addTimer(double seconds, std::function<void()> fn) override {
        return m_.schedule(seconds, std::move(fn));
    }
    void cancelTimer(uint64_t id) override { m_.cancel(id); }

  private:
    DescribedMachine& m_;
};

// "workspace": {"applications": ["/Users/x/Olvarin.app"]}: paths that open.
class MachineWorkspace : public Workspace {
  public:
    explicit MachineWorkspace(DescribedMachine& m) : m_(m) {}
    bool openFile(const std::string& path) override {
        bool ok = false;
        for (auto& app : m_.description().at({"workspace", "applications"}).asArray())
            if (app.asString() == path) ok = true;
        m_.record("open", Json::Object{{"path", path}, {"opened", ok}});
        return ok;
    }

  private:
    DescribedMachine& m_;
};

class NoSymbols : public Module {
  public:
    void* symbol(const std::string&) override { return nullptr; }
};

// "bundle": {"path": ..., "identifier": ..., "frameworks": ["Growl.framework"]}
class MachineBundles : public Bundles {
  public:
    explicit MachineBundles(DescribedMachine& m) : m_(m) {}
    std::optional<std::string> bundlePathForIdentifier(const std::string& identifier) override {
        const Json& b = m_.description()["bundle"];
        if (!b["identifier"].isString() || b["identifier"].asString() != identifier)
            return std::nullopt;
        return coreBundlePath();
    }
    std::string coreBundlePath() override {
        const Json& path = m_.description().at({"bundle", "path"});
        return path.isString() ? path.asString()
                               : "/Library/Widgets/vardle2.wdgt/vardleCore.bundle";
    }
    std::string privateFrameworksPath(const std::string& bundlePath) override {
        return joinPath(bundlePath, "Contents/Frameworks");
    }
    std::unique_ptr<Module> loadFramework(const std::string& path) override {
        bool loaded = false;
        for (auto& name : m_.description().at({"bundle", "frameworks"}).asArray())
            if (name.asString() == lastPathComponent(path)) loaded = true;
        m_.record("load-framework", Json::Object{{"path", path}, {"loaded", loaded}});
        if (!loaded) return nullptr;
        return std::make_unique<NoSymbols>();
    }

  private:
    DescribedMachine& m_;
};

class MachineSystemLog : public SystemLog {
  public:
    explicit MachineSystemLog(DescribedMachine& m) : m_(m) {}
    void log(const std::string& line) override { m_.record("log", Json::Object{{"text", line}}); }

  private:
    DescribedMachine& m_;
};

class MachineStandardOutput : public StandardOutput {
  public:
    explicit MachineStandardOutput(DescribedMachine& m) : m_(m) {}
    void puts(const std::string& line) override {
        m_.record("stdout", Json::Object{{"text", line}});
    }

  private:
    DescribedMachine& m_;
};

// "power": {"available": false} makes the connection fail.
class MachinePowerEvents : public PowerEvents {
  public:
    explicit MachinePowerEvents(DescribedMachine& m) : m_(m) {}
    uint32_t openConnection() override {
        if (!m_.description().at({"power", "available"}).asBool(true)) return 0;
        ++open_;
        m_.record("power-connection", Json::Object{{"open", open_}});
        return 0x2F03;
    }
    void closeConnection(uint32_t) override {
        --open_;
        m_.record("power-connection", Json::Object{{"open", open_}});
    }
    uint64_t registerNotifier(uint32_t, Callback cb) override {
        uint64_t id = next_++;
        notifiers_[id] = {std::move(cb), false};
        return id;
    }
    void attach(uint64_t n) override {
        if (notifiers_.count(n)) notifiers_[n].attached = true;
    }
    void detach(uint64_t n) override {
        if (notifiers_.count(n)) notifiers_[n].attached = false;
    }
    void deregister(uint64_t n) override { notifiers_.erase(n); }
    void allowPowerChange(uint32_t, intptr_t argument) override {
        m_.record("power-allowed", Json::Object{{"argument", static_cast<int64_t>(argument)}});
    }
    void deliver(uint32_t message) {
        ++argument_;
        std::vector<Callback> targets;
        for (auto& [id, n] : notifiers_)
            if (n.attached) targets.push_back(n.cb);
        for (auto& cb : targets) cb(message, argument_);
    }

  private:
    DescribedMachine& m_;
    struct N {
        Callback cb;
        bool attached = false;
    };
    std::map<uint64_t, N> notifiers_;
    uint64_t next_ = 1;
    int open_ = 0;
    intptr_t argument_ = 0;
};

}  // namespace

struct DescribedMachine::Services {
    explicit Services(DescribedMachine& m, std::string home)
        : host(m),
          swap(m),
          clock(m),
          files(std::move(home)),
          workspace(m),
          bundles(m),
          log(m),
          out(m),
          power(m) {}
    MachineHostStatistics host;
    MachineSwapFiles swap;
    MachineClock clock;
    PosixFiles files;
    MachineWorkspace workspace;
    MachineBundles bundles;
    MachineSystemLog log;
    MachineStandardOutput out;
    MachinePowerEvents power;
};

DescribedMachine::DescribedMachine(Json description, std::string home, EventSink* events)
    : doc_(std::move(description)), sink_(events) {
    if (!doc_.isObject()) doc_ = Json(Json::Object{});
    now_ = doc_.at({"clock", "now"}).asDouble(1.8e9);
    services_ = std::make_unique<Services>(*this, std::move(home));
    p_.hostStatistics = &services_->host;
    p_.swapFiles = &services_->swap;
    p_.clock = &services_->clock;
    p_.files = &services_->files;
    p_.workspace = &services_->workspace;
    p_.bundles = &services_->bundles;
    p_.systemLog = &services_->log;
    p_.standardOutput = &services_->out;
    p_.powerEvents = &services_->power;
}

DescribedMachine::~DescribedMachine() = default;

void DescribedMachine::record(const std::string& name, Json fields) {
    Json e(Json::Object{{"event", name}});
    for (auto& [k, v] : fields.asObject()) e.set(k, v);
    events_.push_back(e);
    if (sink_) sink_->event(name, std::move(fields));
}

uint64_t DescribedMachine::schedule(double delay, std::function<void()> fn) {
    if (!(delay >= 0)) delay = 0;
    uint64_t id = nextTimer_++;
    Timer t{now_ + delay, id, std::move(fn)};
    auto pos =
        std::upper_bound(timers_.begin(), timers_.end(), t, [](const Timer& a, const Timer& b) {
            return a.due < b.due || (a.due == b.due && a.id < b.id);
        });
    timers_.insert(pos, std::move(t));
    return id;
}

void DescribedMachine::cancel(uint64_t id) {
    timers_.erase(
        std::remove_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; }),
        timers_.end());
}

void DescribedMachine::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    double target = now_ + seconds;
    while (!timers_.empty() && timers_.front().due <= target) {
        Timer t = std::move(timers_.front());
        timers_.erase(timers_.begin());
        now_ = std::max(now_, t.due);
        t.fn();  // may schedule more; they run in turn when they fall due
    }
    now_ = target;
}

bool DescribedMachine::patch(const Json& patch) {
    doc_.mergePatch(patch);
    if (!doc_.isObject()) doc_ = Json(Json::Object{});
    // The clock is set only by its description, never moved back by a patch that leaves it out.
    if (patch.at({"clock", "now"}).isNumber()) now_ = patch.at({"clock", "now"}).asDouble();
    return true;
}

bool DescribedMachine::deliverPower(const std::string& message) {
    auto m = powerMessageFromName(message);
    if (!m) return false;
    services_->power.deliver(*m);
    return true;
}

}  // namespace vardle
