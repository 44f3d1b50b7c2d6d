/*
 * Copies a set of program variables from and to the registry. The caller builds a tree from the
 * root key, adding subkeys and values, each value tying a registry name to a variable; Load then
 * fills the variables and Save writes them out. Both walk the tree the same way, a key's values
 * first and then its subkeys, extending the path at each level. The tree only points at the
 * variables, so they must live as long as Load or Save may be called.
 */
#include <windows.h>

#include "IRegistryBinding.h"
#include "ObjectList.h"
#include "Raii.h"
#include "StringHolder.h"
#include "Text.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

const DWORD kStringLimit = 1024;  // bytes of a bound string value, NUL included

// Bytes read and written for a bound type; strings are handled apart, other types have no size.
DWORD BoundSize(int type)
{
    switch (type) {
    case REG_DWORD:
        return 4;
    case REG_QWORD:
        return 8;
    default:
        // With a size of 0, Load leaves the variable untouched and Save writes an empty value of
        // the given type.
        return 0;
    }
}

bool IsString(int type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

class RegistryValue final : public RefCounted<IListItem> {
public:
    RegistryValue(const char* name, int type, void* variable) : name_(name), type_(type), variable_(variable) {}

    int Compare(IListItem*) override { return 1; }
    // The key is the name pointer that AddValue casts for Find; the comparison is case-sensitive.
    bool Equals(ListKey key) override
    {
        const char* text = reinterpret_cast<const char*>(key);
        return text && strcmp(text, name_.Get()) == 0;
    }

    void Load(HKEY key)
    {
        if (IsString(type_)) {
            LoadString(key);
            return;
        }
        DWORD size = BoundSize(type_);
        // Straight into the variable: a missing value, or stored data longer than the count, leaves it alone.
        RegQueryValueExA(key, name_.Get(), nullptr, nullptr, static_cast<BYTE*>(variable_), &size);
    }

    void Save(HKEY key)
    {
        if (IsString(type_)) {
            const char* text = static_cast<StringHolder*>(variable_)->Get();
            // A holder without text writes nothing, so a string stored earlier stays in the
            // registry.
            if (text) {
                RegSetValueExA(key, name_.Get(), 0, type_, reinterpret_cast<const BYTE*>(text),
                               static_cast<DWORD>(strlen(text) + 1));
            }
            return;
        }
        RegSetValueExA(key, name_.Get(), 0, type_, static_cast<const BYTE*>(variable_), BoundSize(type_));
    }

private:
    // Stored strings are outside input: one that lacks its terminating NUL, or is longer than the limit, is cut
    // and terminated, never read past.
    void LoadString(HKEY key)
    {
        std::vector<char> buffer(kStringLimit + 1, '\0');
        DWORD size = kStringLimit;
        LONG rc = RegQueryValueExA(key, name_.Get(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size);
        // On ERROR_MORE_DATA size has become the length needed, so the value is read again whole
        // and cut afterwards. A stored string of 3000 bytes fails with 1024, is read into 3001,
        // and ends as 1023 characters plus the NUL.
        if (rc == ERROR_MORE_DATA && size > kStringLimit) {
            buffer.assign(size + 1, '\0');
            rc = RegQueryValueExA(key, name_.Get(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size);
        }
        // A missing value keeps the variable's present text, so defaults set before Load survive.
        if (rc != ERROR_SUCCESS) {
            return;
        }
        // Nothing is lost at the limit itself: for 1023 characters stored with their NUL, size
        // drops from 1024 to 1023 and the terminator lands on the old NUL.
        if (size > kStringLimit - 1) {
            size = kStringLimit - 1;
        }
        buffer[size] = '\0';
        static_cast<StringHolder*>(variable_)->Set(buffer.data());
    }

    StringHolder name_;
    int type_;
    // Borrowed. It points to a StringHolder for the string types, otherwise to at least
    // BoundSize(type_) bytes.
    void* variable_;
};

class RegistryKey final : public RefCounted<IRegistryKey> {
public:
    // Takes over the caller's reference to both lists; the destructor releases them.
    RegistryKey(const char* name, IObjectList* values, IObjectList* subkeys)
        : name_(name), values_(values), subkeys_(subkeys)
    {
    }
    ~RegistryKey() override
    {
        RemoveSubKeys();
        RemoveValues();
        values_->Release();
        subkeys_->Release();
    }

    // Yields a key only when both lists exist, so the other methods use them unchecked. On failure
    // the lists are released here, since no key took them over.
    static RegistryKey* Make(const char* name)
    {
        IObjectList* values = NewObjectList();
        IObjectList* subkeys = NewObjectList();
        RegistryKey* key = (values && subkeys) ? new (std::nothrow) RegistryKey(name, values, subkeys) : nullptr;
        if (!key) {
            if (values) {
                values->Release();
            }
            if (subkeys) {
                subkeys->Release();
            }
        }
        return key;
    }

    int Compare(IListItem*) override { return 1; }
    bool Equals(ListKey key) override
    {
        const char* text = reinterpret_cast<const char*>(key);
        return text && name_.Get() && strcmp(text, name_.Get()) == 0;
    }

    int GetName(char* buffer, int size) override
    {
        CopyText(buffer, size, name_.Get());
        return 0;
    }

    IRegistryKey* AddSubKey(const char* name) override
    {
        // A name already present gives null, not the existing key.
        if (!name || subkeys_->Find(reinterpret_cast<ListKey>(name))) {
            return nullptr;
        }
        RegistryKey* key = Make(name);
        if (!key) {
            return nullptr;
        }
        IListNode* node = subkeys_->Insert(key, false);
        key->Release();  // the list holds it
        // The pointer is borrowed from the list: a caller that keeps it past RemoveSubKeys or the
        // parent's end needs its own AddRef.
        return node ? key : nullptr;
    }

    int RemoveSubKeys() override
    {
        subkeys_->RemoveAll();
        return 0;
    }

    int AddValue(const char* name, int type, void* variable) override
    {
        // Refusing a null variable here lets Load and Save use it without a test.
        if (!name || !variable || values_->Find(reinterpret_cast<ListKey>(name))) {
            return -1;
        }
        RegistryValue* value = new (std::nothrow) RegistryValue(name, type, variable);
        if (!value) {
            return -1;
        }
        IListNode* node = values_->Insert(value, false);
        value->Release();
        return node ? 0 : -1;
    }

    int RemoveValues() override
    {
        values_->RemoveAll();
        return 0;
    }

    // Returns -1 only when this key cannot be opened, and then its whole subtree is skipped.
    // Results of subkeys are ignored, so a missing one keeps its variables and does not fail the
    // parent.
    int Load(HKEY base, const char* path)
    {
        UniqueKey key;
        if (RegOpenKeyExA(base, path, 0, KEY_ALL_ACCESS, key.Out()) != ERROR_SUCCESS) {
            return -1;
        }
        for (IListNode* n = values_->First(); n; n = n->Next()) {
            // The cast holds because AddValue is the only place that inserts into values_.
            static_cast<RegistryValue*>(n->GetItem())->Load(key.Get());
        }
        // Closed before descending, so the recursion holds one open key at a time. Subkeys are
        // opened from base by their full path and do not need the parent's handle.
        key.Reset();
        for (IListNode* n = subkeys_->First(); n; n = n->Next()) {
            auto* sub = static_cast<RegistryKey*>(n->GetItem());
            char subPath[260];
            if (SubPath(subPath, path, sub)) {
                sub->Load(base, subPath);
            }
        }
        return 0;
    }

    int Save(HKEY base, const char* path)
    {
        UniqueKey key;
        // Opens the key or creates it along with any missing parents, so Save can start from an
        // empty registry branch.
        if (RegCreateKeyExA(base, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Out(),
                            nullptr) != ERROR_SUCCESS) {
            return -1;
        }
        for (IListNode* n = values_->First(); n; n = n->Next()) {
            static_cast<RegistryValue*>(n->GetItem())->Save(key.Get());
        }
        key.Reset();
        for (IListNode* n = subkeys_->First(); n; n = n->Next()) {
            auto* sub = static_cast<RegistryKey*>(n->GetItem());
            char subPath[260];
            if (SubPath(subPath, path, sub)) {
                sub->Save(base, subPath);
            }
        }
        return 0;
    }

private:
    // "%s\%s" of at most 259 characters; a path that would be cut is not used at all.
    static bool SubPath(char (&out)[260], const char* path, RegistryKey* sub)
    {
        // A path of 200 characters takes a name of up to 58, since 200 + 1 + 58 = 259; with 59 the
        // subkey and everything below it is skipped.
        if (strlen(path) + 1 + strlen(sub->name_.Get()) > sizeof out - 1) {
            return false;
        }
        FormatText(out, sizeof out, "%s\\%s", path, sub->name_.Get());
        return true;
    }

    StringHolder name_;
    IObjectList* values_;
    IObjectList* subkeys_;
};

class RegistryBinding final : public RefCounted<IRegistryBinding> {
public:
    // "/" is only the root's name and never enters a path: the root stands for the path given to
    // Load or Save. If Make fails, root_ is null, both return -1 and GetRoot returns null.
    RegistryBinding() : root_(RegistryKey::Make("/")) {}
    ~RegistryBinding() override
    {
        if (root_) {
            root_->Release();
        }
    }

    int Load(HKEY base, const char* path) override { return root_ && path ? root_->Load(base, path) : -1; }
    int Save(HKEY base, const char* path) override { return root_ && path ? root_->Save(base, path) : -1; }
    // Borrowed: the binding keeps the reference, so the caller must not release it without an
    // AddRef.
    IRegistryKey* GetRoot() override { return root_; }

private:
    RegistryKey* root_;
};

}  // namespace

// Null when memory runs out; otherwise the caller owns the one reference.
IRegistryBinding* NewRegistryBinding()
{
    return new (std::nothrow) RegistryBinding();
}
