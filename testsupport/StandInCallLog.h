#pragma once
// The one log of the calls that the stand-ins of other applications receive (safe to include from stand-ins
// compiled against the C form of the interface declarations).
#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

namespace standin {

// The calls every stand-in object saw, in order, as texts: "Doc.FullName" (a get), "Win.Left=72" (a put),
// "Docs.Open('C:\a.doc', -, ..., false)" (a call with arguments: texts quoted, omitted arguments as -, objects by
// their stand-in name).
class CallLog {
public:
    void Add(const std::string& call);
    // The calls so far; the log is emptied.
    std::vector<std::string> Take();
    void Clear();

private:
    std::vector<std::string> calls_;
};
CallLog& Calls();

std::string DescribeVariant(const VARIANT& value);

}  // namespace standin
