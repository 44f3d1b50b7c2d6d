// The registrar-format interpreter behind DllRegisterServer and DllUnregisterServer.
#include <windows.h>

#include <string>
#include <vector>

#include "common/Raii.h"
#include "shellext/RegistrarScript.h"

namespace {

// Splits a script into a flat list of tokens, then walks the list once by recursive descent and
// carries out each registry step as it is read. Run checks the opening brace and hands over to
// Body, which passes each entry to NamedValue or Key; Key calls Body again for a nested block. The
// parsing methods share pos_ and move it past what they consume. Because reading and doing are one
// pass, a script found malformed halfway has already changed the registry up to that point.
struct Token {
    std::string text;
    bool quoted;
};

// Braces and = become tokens of their own only when blanks surround them: A=B is one token, A = B
// is three. Quoted text keeps its blanks, and 'it''s' yields it's with `quoted` set.
bool Tokenize(const char* script, std::vector<Token>* out)
{
    const char* p = script;
    while (*p) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            ++p;
            continue;
        }
        Token t{std::string(), *p == '\''};
        if (t.quoted) {
            for (++p;; ++p) {
                if (!*p) {
                    return false;  // an unterminated text
                }
                if (*p == '\'') {
                    if (p[1] != '\'') {
                        break;
                    }
                    ++p;  // '' stands for one quote
                }
                t.text += *p;
            }
            ++p;
        } else {
            while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
                t.text += *p++;
            }
        }
        out->push_back(std::move(t));
    }
    return true;
}

HRESULT FromWin32(LONG rc)
{
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

// Deletes a key with everything below it (XP has no RegDeleteTree); a missing key is no failure.
LONG DeleteTree(HKEY parent, const char* name)
{
    UniqueKey key;
    LONG rc = RegOpenKeyExA(parent, name, 0, KEY_READ | KEY_WRITE, key.Out());
    if (rc == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
    }
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    char sub[256];
    for (;;) {
        // RegEnumKeyExA overwrites `size` with the length of the name it found, so it is set anew
        // for each call.
        DWORD size = sizeof sub;
        // The index stays 0 because the child just found is deleted before the next call, which
        // moves the next one up. If the enumeration stops early for another reason, the children
        // left make RegDeleteKeyA fail below.
        if (RegEnumKeyExA(key.Get(), 0, sub, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        if ((rc = DeleteTree(key.Get(), sub)) != ERROR_SUCCESS) {
            return rc;
        }
    }
    // Windows merely marks a key for deletion while a handle to it is open, and creating the same
    // name again, as ForceRemove does next, could then fail.
    key.Reset();
    rc = RegDeleteKeyA(parent, name);
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

class Interpreter {
public:
    Interpreter(std::vector<Token> tokens, const char* module, bool registering)
        : t_(std::move(tokens)), module_(module ? module : ""), registering_(registering)
    {
    }

    HRESULT Run(HKEY root)
    {
        if (t_.size() < 2 || t_[1].quoted || t_[1].text != "{") {
            return E_INVALIDARG;
        }
        pos_ = 2;
        HRESULT hr = Body(root, true);
        // A registry failure outranks leftover tokens; those are reported only when the body
        // itself succeeded.
        return SUCCEEDED(hr) && pos_ != t_.size() ? E_INVALIDARG : hr;
    }

private:
    // A quoted token never matches, so 'val' or 'NoRemove' in quotes can be used as a key name.
    bool Is(const char* word) const { return pos_ < t_.size() && !t_[pos_].quoted && t_[pos_].text == word; }

    // The keys and values up to the closing brace. `live` is false below a key that was deleted whole.
    HRESULT Body(HKEY key, bool live)
    {
        HRESULT first = S_OK;
        for (;;) {
            if (pos_ >= t_.size()) {
                return E_INVALIDARG;
            }
            if (Is("}")) {
                ++pos_;
                return first;
            }
            HRESULT hr = Is("val") ? (++pos_, NamedValue(key, live)) : Key(key, live);
            // E_INVALIDARG ends the walk at once. After another failure the siblings still get
            // their turn, and the first failure is the one returned.
            if (hr == E_INVALIDARG) {
                return hr;
            }
            if (FAILED(hr) && SUCCEEDED(first)) {
                first = hr;
            }
        }
    }

    // "= s 'text'" or "= d number" at the current token, if there; false for a malformed value.
    bool Value(bool* present, DWORD* type, std::string* text)
    {
        *present = Is("=");
        if (!*present) {
            return true;
        }
        // The =, the kind and the text must all be there: with = at index 3, a list of five tokens
        // is refused and one of six passes.
        if (pos_ + 2 >= t_.size() || t_[pos_ + 1].quoted) {
            return false;
        }
        const std::string& kind = t_[pos_ + 1].text;
        if (kind != "s" && kind != "d") {
            return false;
        }
        *type = kind == "s" ? REG_SZ : REG_DWORD;
        *text = t_[pos_ + 2].text;
        pos_ += 3;
        for (size_t at; (at = text->find("%MODULE%")) != std::string::npos;) {
            // 8 is the length of %MODULE%.
            text->replace(at, 8, module_);
        }
        return true;
    }

    LONG SetValue(HKEY key, const char* name, DWORD type, const std::string& text)
    {
        if (type == REG_DWORD) {
            // Base 0 lets the script choose the notation: 42, 0x2A and 052 all give 42.
            DWORD v = strtoul(text.c_str(), nullptr, 0);
            return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
        }
        // The stored size counts the terminating zero, so 'x' is written as two bytes.
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1));
    }

    HRESULT NamedValue(HKEY key, bool live)
    {
        if (pos_ >= t_.size()) {
            return E_INVALIDARG;
        }
        std::string name = t_[pos_++].text;
        bool present = false;
        DWORD type = REG_SZ;
        std::string text;
        if (!Value(&present, &type, &text) || !present) {
            return E_INVALIDARG;
        }
        // The check comes after parsing so that pos_ is past the entry even when nothing is
        // written.
        if (!registering_ || !live || !key) {
            return S_OK;  // a value goes with its key
        }
        return FromWin32(SetValue(key, name.c_str(), type, text));
    }

    HRESULT Key(HKEY parent, bool live)
    {
        bool noRemove = Is("NoRemove"), forceRemove = Is("ForceRemove");
        if (noRemove || forceRemove) {
            ++pos_;
        }
        // An unquoted brace cannot be a name, while a quoted one can.
        if (pos_ >= t_.size() || (!t_[pos_].quoted && (t_[pos_].text == "{" || t_[pos_].text == "}"))) {
            return E_INVALIDARG;
        }
        std::string name = t_[pos_++].text;
        bool present = false;
        DWORD type = REG_SZ;
        std::string text;
        if (!Value(&present, &type, &text)) {
            return E_INVALIDARG;
        }
        bool hasBody = Is("{");
        if (hasBody) {
            ++pos_;
        }
        HRESULT hr = S_OK;
        // Stays empty unless the key is opened or created below; the call of Body relies on that
        // to tell whether there is a key to work in.
        UniqueKey key;
        if (registering_ && live) {
            if (forceRemove) {
                hr = FromWin32(DeleteTree(parent, name.c_str()));
            }
            if (SUCCEEDED(hr)) {
                hr = FromWin32(RegCreateKeyExA(parent, name.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                               key.Out(), nullptr));
            }
            // A null name addresses the key's default value.
            if (SUCCEEDED(hr) && present) {
                hr = FromWin32(SetValue(key.Get(), nullptr, type, text));
            }
        } else if (!registering_ && live) {
            if (noRemove) {
                LONG rc = RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ | KEY_WRITE, key.Out());
                // When the NoRemove key is missing, `key` stays empty, so its block is read
                // without effect and counts as success.
                if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
                    hr = FromWin32(rc);
                }
            } else {
                hr = FromWin32(DeleteTree(parent, name.c_str()));
            }
        }
        if (hasBody) {
            // Below a key that failed or is gone nothing more is done, but the script is still read to its end.
            HRESULT inner = Body(key.Get(), live && key && SUCCEEDED(hr));
            // E_INVALIDARG from the block replaces even a failure of this key; otherwise this
            // key's failure, which came first, is kept.
            if (inner == E_INVALIDARG || SUCCEEDED(hr)) {
                hr = inner;
            }
        }
        return hr;
    }

    std::vector<Token> t_;
    std::string module_;
    bool registering_;
    size_t pos_ = 0;
};

}  // namespace

HRESULT RunRegistrarScript(const char* script, HKEY root, const char* module, bool registering)
{
    std::vector<Token> tokens;
    if (!script || !root || !Tokenize(script, &tokens)) {
        return E_INVALIDARG;
    }
    try {
        return Interpreter(std::move(tokens), module, registering).Run(root);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
