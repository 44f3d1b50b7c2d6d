// The program's own resource package for the tests of the modules the Strip hosts: the real resource library
// serves it from beside the test program, the real GUI manager draws with its skin, and the doubles' host hands
// out both. Link resources_static and qvgui_static, and make the test depend on resource_package.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include "common/Raii.h"
#include "common/tests/TempFolder.h"
#include "gui/GuiManager.h"
#include "resources/ResourceManager.h"
#include "testsupport/ModuleDoubles.h"
#include "testsupport/PeExports.h"

namespace doubles {

class PackageTest : public ::testing::Test {
protected:
    static constexpr int kSkin = 129;

    void SetUp() override
    {
        resources_ = new ResourceManager();
        ASSERT_EQ(resources_->Load(BesideProgram("bin.qvp").c_str(), "res.xml", temp_.Get()), 0);
        manager_ = GuiManager::Create();
        ASSERT_NE(manager_, nullptr);
        provider_ = resources_->CreateProvider(kSkin, 0x400000);
        ASSERT_NE(provider_, nullptr);
        manager_->SetResourceProvider(provider_);
        host_.gui = manager_;
        host_.resources = resources_;
    }
    void TearDown() override
    {
        if (manager_) {
            manager_->Release();
        }
        if (provider_) {
            provider_->Release();
        }
        resources_->Release();
        PumpQueued();
    }

    ComInit com_;
    TempFolder temp_;
    ResourceManager* resources_ = nullptr;
    IResourceProvider* provider_ = nullptr;
    GuiManager* manager_ = nullptr;
    Host host_;
};

}  // namespace doubles
