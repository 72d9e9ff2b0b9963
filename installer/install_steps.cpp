#include "installer/install_steps.h"

#include <ostream>

namespace olvarin {

namespace {

constexpr unsigned kSetUserId = 04000;

struct Runner {
    HelperTools& tools;
    std::ostream& err;
    bool ok = true;

    // Each tool is waited for until it exits, and its status decides whether the next runs.
    bool tool(const std::vector<std::string>& argv) {
        if (!ok) return false;
        int status = tools.run(argv);
        if (status != 0)
            fail(argv[0] + " " + argv[argv.size() - 1] + " exited with " + std::to_string(status));
        return ok;
    }
    // An in-process step: runs only while every earlier one went through.
    template <typename Step>
    bool check(Step&& step, const std::string& what) {
        if (ok && !step()) fail(what);
        return ok;
    }
    void fail(const std::string& why) {
        ok = false;
        err << "olvarin-helper: " << why << "\n";
    }
};

bool ownFolder(HelperTools& tools, const std::string& path, unsigned owner) {
    auto s = tools.status(path);
    return s && s->isDirectory && !s->isLink && s->owner == owner;
}

}  // namespace

int runInstallSteps(const InstallPaths& p, HelperTools& tools, std::ostream& err) {
    Runner r{tools, err};
    auto kext = tools.status(p.kextResource);
    auto loader = tools.status(p.loaderResource);
    r.check([&] { return kext && kext->isDirectory && !kext->isLink; },
            "no driver folder at " + p.kextResource);
    r.check([&] { return loader && loader->isRegular && !loader->isLink; },
            "no loader at " + p.loaderResource);

    // The extensions folder must be root's own: the loader in it is set-user-id root.
    r.check([&] { return tools.makeFolders(p.extensions); }, "can't make " + p.extensions);
    r.check([&] { return ownFolder(tools, p.extensions, p.ownerId); },
            p.extensions + " is not a folder of its owner's");

    // An older copy goes first: copying onto it would nest the new one inside it.
    r.check([&] { return tools.removeTree(p.installedKext()); },
            "can't remove the old " + p.installedKext());
    r.tool({p.cp, "-R", p.kextResource, p.installedKext()});
    r.tool({p.chown, "-R", p.owner, p.installedKext()});
    if (r.ok) tools.log(p.installedLoader());

    // The loader is copied beside the driver rather than changed where the user can replace
    // it. chown clears the set-user-id bit, so it runs before chmod and the bit is checked.
    r.check([&] { return tools.removeTree(p.installedLoader()); },
            "can't remove the old " + p.installedLoader());
    r.tool({p.cp, p.loaderResource, p.installedLoader()});
    r.tool({p.chown, "-R", p.owner, p.installedLoader()});
    r.tool({p.chmod, "4755", p.installedLoader()});
    r.check(
        [&] {
            auto s = tools.status(p.installedLoader());
            return s && s->isRegular && !s->isLink && (s->mode & kSetUserId) &&
                   s->owner == p.ownerId;
        },
        p.installedLoader() + " did not end up set-user-id " + p.owner);

    // The driver's own entry for loading at boot, for this processor's temperature driver.
    auto cpuinfo = tools.read(p.cpuinfo, 1 << 22);
    std::string module = cpuinfo ? temperatureModule(*cpuinfo) : "";
    if (r.ok && !module.empty() && tools.isDirectory(p.modulesLoad)) {
        r.check([&] { return tools.removeTree(p.modulesLoadEntry()); },
                "can't remove " + p.modulesLoadEntry());
        r.tool({p.cp, p.installedKext() + "/Contents/Linux/" + module + ".conf",
                p.modulesLoadEntry()});
    }
    return r.ok ? 0 : 1;
}

std::string temperatureModule(std::string_view cpuinfo) {
    size_t at = 0;
    while (at < cpuinfo.size()) {
        size_t end = cpuinfo.find('\n', at);
        if (end == std::string_view::npos) end = cpuinfo.size();
        std::string_view line = cpuinfo.substr(at, end - at);
        at = end + 1;
        if (line.rfind("vendor_id", 0) != 0) continue;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return "";
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() &&
               (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.remove_suffix(1);
        if (value == "GenuineIntel") return "coretemp";
        if (value == "AuthenticAMD" || value == "HygonGenuine") return "k10temp";
        return "";
    }
    return "";
}

}  // namespace olvarin
