#include "platform/linux/loaded_bundles.h"

#include <dlfcn.h>

#include "platform/files.h"

namespace vardle::linux_source {

std::optional<std::string> LoadedBundles::bundlePathForIdentifier(const std::string& identifier) {
    if (identifier != identifier_ || path_.empty()) return std::nullopt;
    return path_;
}

std::string LoadedBundles::privateFrameworksPath(const std::string& bundlePath) {
    return joinPath(bundlePath, "Contents/Frameworks");
}

namespace {

class SharedObject : public Module {
  public:
    explicit SharedObject(void* handle) : handle_(handle) {}
    ~SharedObject() override { dlclose(handle_); }
    void* symbol(const std::string& name) override { return dlsym(handle_, name.c_str()); }

  private:
    void* handle_;
};

}  // namespace

std::unique_ptr<Module> LoadedBundles::loadFramework(const std::string& path) {
    // "Name.framework" holds its code as "libName.so". A framework stays loaded for the
    // process's life: what it set going on the main loop may outlive the core that loaded it.
    std::string name = lastPathComponent(path);
    auto dot = name.rfind(".framework");
    if (dot != std::string::npos) name.resize(dot);
    std::string library = joinPath(path, "lib" + name + ".so");
    void* handle = nullptr;
    if (g_file_test(library.c_str(), G_FILE_TEST_IS_REGULAR))
        handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    events_.event("load-framework", Json::Object{{"path", path}, {"loaded", handle != nullptr}});
    if (!handle) return nullptr;
    return std::make_unique<SharedObject>(handle);
}

}  // namespace vardle::linux_source
