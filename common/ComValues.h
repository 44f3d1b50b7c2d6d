#pragma once
#include <windows.h>
#include <oleauto.h>

// Owners of the values that cross COM boundaries: a BSTR freed with SysFreeString, a VARIANT cleared with
// VariantClear. COM interface pointers are held with Ref<T> (RefCounted.h), which works for any AddRef/Release.

class UniqueBstr {
public:
    UniqueBstr() = default;
    explicit UniqueBstr(BSTR adopt) : text_(adopt) {}
    explicit UniqueBstr(const wchar_t* copy) : text_(copy ? SysAllocString(copy) : nullptr) {}
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;
    ~UniqueBstr() { SysFreeString(text_); }
    BSTR* Out()
    {
        SysFreeString(text_);
        text_ = nullptr;
        return &text_;
    }
    BSTR Get() const { return text_; }
    BSTR Detach()
    {
        BSTR text = text_;
        text_ = nullptr;
        return text;
    }

private:
    BSTR text_ = nullptr;
};

class UniqueVariant {
public:
    UniqueVariant() { VariantInit(&value_); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;
    ~UniqueVariant() { VariantClear(&value_); }
    VARIANT* Get() { return &value_; }
    VARIANT* operator->() { return &value_; }

private:
    VARIANT value_;
};
