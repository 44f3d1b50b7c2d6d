#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/RefCounted.h"
#include "veve/IWindowMover.h"
#include "veve/VeveModel.h"

// A screen of a chosen size for the conversions.
class FixedScreen : public IScreenMetrics {
public:
    FixedScreen(int cx, int cy) : size{cx, cy} {}
    SIZE GetScreenSize() override { return size; }
    SIZE size;
};

// Test double of a video surface: only its reference count matters to the Veve. It stays alive for the test
// (the fixture owns it), so its count can be read after every hand-over.
class FakeSurface : public IObject {
public:
    explicit FakeSurface(std::vector<std::string>* log = nullptr, const char* name = "surface") : log_(log), name_(name) {}
    int AddRef() override { return ++refs; }
    int Release() override
    {
        if (log_) {
            log_->push_back(std::string("release ") + name_);
        }
        return --refs;
    }
    int GetRefCount() override { return refs; }
    IVideoSurface* AsSurface() { return reinterpret_cast<IVideoSurface*>(static_cast<IObject*>(this)); }
    int refs = 1;

private:
    std::vector<std::string>* log_;
    const char* name_;
};

class FakeMover : public IWindowMover {
public:
    explicit FakeMover(std::vector<std::string>* log = nullptr) : log_(log) {}
    int AddRef() override { return ++refs; }
    int Release() override
    {
        if (log_) {
            log_->push_back("release mover");
        }
        return --refs;
    }
    int GetRefCount() override { return refs; }
    int Step(IVeveWindow*) override { return -1; }
    int refs = 1;

private:
    std::vector<std::string>* log_;
};

inline HWND FakeHwnd(int n)
{
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1000 + 4 * n));
}

// A model that releases itself at the end of the test.
struct ModelHolder {
    explicit ModelHolder(IScreenMetrics* metrics = PrimaryScreenMetrics()) : model(VeveModel::Make(metrics)) {}
    ~ModelHolder()
    {
        if (model) {
            model->Release();
        }
    }
    VeveModel* operator->() const { return model; }
    VeveModel* model;
};
