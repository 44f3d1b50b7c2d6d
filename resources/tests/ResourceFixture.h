#pragma once
#include <windows.h>

#include <string>

#include "common/IPackage.h"
#include "common/ObjectFactory.h"
#include "common/Raii.h"
#include "common/RefCounted.h"
#include "common/tests/TempFolder.h"
#include "resources/ResourceManager.h"

// A resource package made for one test: files are added to a source folder, packed, and loaded by a manager
// whose temporary folder is a fresh one of the test's own.
class ResourcePackage {
public:
    void Add(const std::string& name, const std::string& bytes) { source_.Write(name, bytes); }
    void Description(const std::string& resources) { Add("res.xml", "<resources>" + resources + "</resources>"); }

    std::string Build()
    {
        std::string path = out_.Path("test.qvp");
        Ref<IPackage> package(NewObject<IPackage>(ObjectTypePackage));
        package->Build(source_.Get(), path.c_str());
        return path;
    }

    // A loaded manager, or null when Load fails.
    Ref<ResourceManager> Load(const ResourceManagerSettings& settings = ResourceManagerSettings())
    {
        Ref<ResourceManager> manager(new ResourceManager(settings));
        std::string path = Build();
        if (manager->Load(path.c_str(), "res.xml", temp_.Get()) != 0) {
            return Ref<ResourceManager>();
        }
        return manager;
    }

    const TempFolder& Temp() const { return temp_; }

private:
    ComInit com_;
    TempFolder source_;
    TempFolder out_;
    TempFolder temp_;
};

// <res><id>..</id><filename>..</filename></res>
inline std::string FileResource(int id, const std::string& file, const std::string& deps = "")
{
    return "<res><id>" + std::to_string(id) + "</id><filename>" + file + "</filename>" +
           (deps.empty() ? "" : "<deps>" + deps + "</deps>") + "</res>";
}
