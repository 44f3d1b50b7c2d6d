// The updater: its version, name, interval and address rules as tables, then the test build of the program run
// as a process in a folder of its own against a local HTTP server, as the main program starts it.
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#include <ws2tcpip.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/PeExports.h"
#include "testsupport/TestRegistry.h"
#include "updater/UpdateTypes.h"

namespace {

// Covers both ends of a part's range, blanks around commas, missing parts, wrong separators and a
// number too long for 32 bits.
TEST(UpdaterRules, VersionTexts)
{
    const struct {
        const char* text;
        int result;
        DWORD high, low;
    } cases[] = {
        {"1,2,0,0", 0, 0x10002, 0},       {"1,2,0,1", 0, 0x10002, 1},        {"255,255,255,255", 0, 0xFF00FF, 0xFF00FF},
        {" 2, 1, 3 ,4", 0, 0x20001, 0x30004}, {"1,256,0,0", -1, 0, 0},      {"-1,0,0,0", -1, 0, 0},
        {"1,2,0", -1, 0, 0},              {"", -1, 0, 0},                    {"1.2.0.0", -1, 0, 0},
        {"a,b,c,d", -1, 0, 0},            {"1,2,0,99999999999", -1, 0, 0},
    };
    for (const auto& c : cases) {
        VersionPair v = {7, 7};
        EXPECT_EQ(c.result, ParseVersion(c.text, &v)) << c.text;
        // The high and low columns count only for texts that parse; in the failing rows they are
        // mere fillers.
        if (c.result == 0) {
            EXPECT_EQ(c.high, v.high) << c.text;
            EXPECT_EQ(c.low, v.low) << c.text;
        }
    }
    // The last two rows set 128 and 255 against 1, which a comparison by signed bytes would turn
    // round.
    const struct {
        VersionPair a, b;
        int order;
    } orders[] = {
        {{0x10002, 0}, {0x10002, 0}, 0},   {{0x10002, 1}, {0x10002, 0}, 1},  {{0x10001, 9}, {0x10002, 0}, -1},
        {{0x800000, 0}, {0x10000, 0}, 1},  {{0, 0xFF0000}, {0, 0x10000}, 1},
    };
    // Each pair is compared in both directions, so a result that ignores the order of its
    // arguments shows up.
    for (const auto& o : orders) {
        EXPECT_EQ(o.order, CompareVersions(o.a, o.b));
        EXPECT_EQ(-o.order, CompareVersions(o.b, o.a));
    }
}

// The pairs show where the line runs: "a..b.dll" is a plain name while "a\..\..\x" climbs, and
// "console.dll" is a file while "con\x.dll" has a device as a folder. "COM1 .dll" is refused too,
// although a blank stands before its extension.
TEST(UpdaterRules, LocalNamesStayInTheFolder)
{
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"Strip.dll", true},       {"zpl\\Hollin.zpl", true},  {"zpl/Hollin.zpl", true},  {"a..b.dll", true},
        {"..\\x.dll", false},      {"../x.dll", false},        {"a\\..\\..\\x", false},   {"a/../../x", false},
        {"zpl\\..", false},        {"\\x.dll", false},         {"/x.dll", false},         {"\\\\server\\x", false},
        {"C:x.dll", false},        {"C:\\x.dll", false},       {"x.dll:stream", false},   {"", false},
        {"COM1 .dll", false},      {"zpl\\nul .zpl", false},  {"con\\x.dll", false},    {"console.dll", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.safe, IsSafeLocalName(c.name)) << c.name;
    }
}

TEST(UpdaterRules, IntervalsAndAddresses)
{
    // A half is exact in binary, so 46000.5 - 5.0 loses nothing and the second row tests an age of
    // exactly five days. The row with a date 30 days ahead stands for a clock that was set back.
    const double now = 46000.5;
    const struct {
        double stored, days;
        bool elapsed;
    } intervals[] = {
        {now - 4.9, 5.0, false}, {now - 5.0, 5.0, true}, {now - 5.1, 5.0, true},
        {now + 30, 5.0, true},   {now, 7.0, false},      {NAN, 3.0, true},
    };
    for (const auto& i : intervals) {
        EXPECT_EQ(i.elapsed, IntervalHasElapsed(now, i.stored, i.days)) << now - i.stored;
    }
    // The date agrees with the automation library's conversion of the same moment.
    SYSTEMTIME utc;
    // Two seconds are allowed below, for the time between the two readings and for the part of a
    // second the library's conversion drops.
    GetSystemTime(&utc);
    double automation = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&utc, &automation));
    EXPECT_NEAR(automation, CurrentOleDate(), 2.0 / 86400);

    // Only the scheme and a character after it are asked for, so the address with a blank passes
    // here; blanks are dealt with by QuoteAddress.
    for (const char* web : {"http://a/b", "HTTPS://a", "Http://x y"}) {
        EXPECT_TRUE(IsWebAddress(web)) << web;
    }
    // The first entry has the right scheme but nothing after it.
    for (const char* other : {"http://", "file:///C:/x", "javascript:alert(1)", "iexplore -k", "", "ftp://a"}) {
        EXPECT_FALSE(IsWebAddress(other)) << other;
    }
    char quoted[64];
    // One of each kind that gets encoded: the blank gives %20, the quote %22 and the tab %09.
    ASSERT_TRUE(QuoteAddress("http://a/b c\"d\te", quoted, sizeof quoted));
    EXPECT_STREQ("\"http://a/b%20c%22d%09e\"", quoted);
    // Ten bytes hold the opening quote, eight characters and the terminator, so the ninth
    // character fails. The buffer must then be empty, not hold the start of the address.
    EXPECT_FALSE(QuoteAddress("http://a/long", quoted, 10));
    EXPECT_STREQ("", quoted);
}

// The updater compares the program's file version with the version file: every file of the product carries the
// product's one version, or a module could never be matched against the program it belongs to.
TEST(UpdaterRules, EveryDeliverableCarriesTheProductVersion)
{
    const char* const deliverables[] = {
        "Marrowins.exe", "QuorvaneUpdate.exe", "qvlib.dll",    "qvgui.dll",       "qvres.dll",
        "qvvideo.dll",   "Strip.dll",          "Veve.dll",     "Pellam.dll",      "Managers.dll",
        "MWHook.dll",    "Quintar.dll",        "Dial.dll",     "zpl\\Hollin.zpl", "MWShellExt.dll",
    };
    VersionPair product;
    ASSERT_EQ(0, ParseVersion(MW_PRODUCT_VERSION_COMMAS, &product));
    // Without this, files that all carry version 0.0 would match a product version that was never
    // set.
    EXPECT_NE(0u, product.high);
    for (const char* file : deliverables) {
        std::string path = BesideProgram(file);
        DWORD handle = 0;
        // Checked apart from the version itself, so the output tells a file that is missing or has
        // no version resource from one with the wrong number.
        EXPECT_GT(GetFileVersionInfoSizeA(path.c_str(), &handle), 0u) << file;
        VersionPair v = {0, 0};
        ASSERT_EQ(0, GetFileVersion(path.c_str(), &v)) << file;
        EXPECT_EQ(product.high, v.high) << file;
        EXPECT_EQ(product.low, v.low) << file;
    }
}

// The tests' own HTTP server on 127.0.0.1: one request per connection, answers from a table, every request
// line noted.
class LocalServer {
public:
    // Chosen for each path through Put and carried out in Answer. A path that is not in the table
    // gets a 404 as Whole.
    enum class Shape {
        Whole,    // the body, then the end of the connection
        Endless,  // no length, and bytes for as long as the client takes them
        Stalled,  // the announced length, part of the body, then silence until the client goes
    };
    // The port is left at 0 so that the system picks a free one, and getsockname reads it back.
    // When a step fails, port_ stays 0 and no thread starts, so requests of the tests fail instead
    // of hanging.
    LocalServer()
    {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        InitializeCriticalSection(&lock_);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof a;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener_, 8) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
            port_ = ntohs(a.sin_port);
            thread_ = CreateThread(nullptr, 0, Serve, this, 0, nullptr);
        }
    }
    // The order matters: closing the listener makes accept fail, which ends the thread, and only
    // after the wait is the lock deleted, since Answer uses it.
    ~LocalServer()
    {
        closesocket(listener_);  // ends the accept loop
        if (thread_) {
            WaitForSingleObject(thread_, 10000);
            CloseHandle(thread_);
        }
        DeleteCriticalSection(&lock_);
        WSACleanup();
    }
    int Port() const { return port_; }
    // `promised` > 0: the answer announces that many more bytes than it sends, then the connection ends.
    void Put(const std::string& path, const std::string& body, size_t promised = 0, Shape shape = Shape::Whole)
    {
        // The test's thread fills the tables while the server's thread reads them. All three
        // entries change under one lock, so an answer never mixes an old body with a new shape.
        EnterCriticalSection(&lock_);
        files_[path] = body;
        short_[path] = promised;
        shapes_[path] = shape;
        LeaveCriticalSection(&lock_);
    }
    // Gives back a copy made under the lock, so a test can walk through it while the server goes
    // on adding.
    std::vector<std::string> Requests()
    {
        EnterCriticalSection(&lock_);
        std::vector<std::string> r = requests_;
        LeaveCriticalSection(&lock_);
        return r;
    }
    // Compares the whole request target, query included, so a notification matches only with its
    // product and run count.
    bool WasAsked(const std::string& path)
    {
        for (const std::string& r : Requests()) {
            if (r == path) {
                return true;
            }
        }
        return false;
    }

private:
    // Connections are served one after the other on this thread. A stalled answer holds up the
    // next request until its client has gone.
    static DWORD WINAPI Serve(void* self)
    {
        auto* s = static_cast<LocalServer*>(self);
        for (;;) {
            SOCKET c = accept(s->listener_, nullptr, nullptr);
            if (c == INVALID_SOCKET) {
                return 0;
            }
            s->Answer(c);
            closesocket(c);
        }
    }
    void Answer(SOCKET c)
    {
        DWORD limit = 5000;  // a client that never finishes its request (a TLS greeting) is let go
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
        std::string request;
        char piece[1024];
        // The blank line ends a GET, which has no body. The limit of 65536 bytes stops a client
        // that keeps sending without one.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            int n = recv(c, piece, sizeof piece, 0);
            if (n <= 0) {
                break;
            }
            request.append(piece, n);
        }
        std::string line = request.substr(0, request.find("\r\n"));
        std::string path;
        if (line.compare(0, 4, "GET ") == 0) {
            // Takes what stands between the first two blanks: "GET /m/x HTTP/1.1" gives "/m/x". A
            // client that uses the server as a proxy sends the whole address there, and that
            // address is then the key in the table.
            path = line.substr(4, line.find(' ', 4) - 4);
        }
        // Everything the answer needs is copied out here and the lock is left before anything is
        // sent. Otherwise a slow client would block Put and Requests as well.
        EnterCriticalSection(&lock_);
        // Noted before the answer is chosen, so requests that end in a 404 or are no GET at all
        // are in the list too.
        requests_.push_back(path.empty() ? "(not a GET)" : path);
        auto found = files_.find(path);
        bool ok = found != files_.end();
        std::string body = ok ? found->second : "no such file";
        size_t promised = ok ? short_[path] : 0;
        Shape shape = ok ? shapes_[path] : Shape::Whole;
        LeaveCriticalSection(&lock_);
        // A TLS greeting ends up here: the connection closes without a word, and an https request
        // to this server fails.
        if (line.compare(0, 4, "GET ") != 0) {
            return;
        }
        if (shape == Shape::Endless) {
            std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
            send(c, head.data(), static_cast<int>(head.size()), 0);
            std::string piece(65536, '<');
            // Ends when the client closes; 2 GiB at the most, far beyond any limit of the updater.
            for (int sent = 0; sent < 32768 && send(c, piece.data(), static_cast<int>(piece.size()), 0) > 0; ++sent) {
            }
            return;
        }
        if (shape == Shape::Stalled) {
            std::ostringstream head;
            head << "HTTP/1.1 200 OK\r\nContent-Length: " << body.size() + promised
                 << "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
            // Head and body go out together, but the announced length is larger by `promised`, so
            // the client keeps waiting for the rest while the connection stays open.
            std::string answer = head.str() + body;
            send(c, answer.data(), static_cast<int>(answer.size()), 0);
            // Silence until the client gives up (its end reads as 0 or an error), at most 120 s.
            for (int waited = 0; waited < 24; ++waited) {
                char ignored[64];
                int n = recv(c, ignored, sizeof ignored, 0);  // each recv ends after the 5 s receive limit
                if (n == 0 || (n < 0 && WSAGetLastError() != WSAETIMEDOUT)) {
                    break;
                }
            }
            return;
        }
        std::ostringstream head;
        // A `promised` of 4096 announces 4096 bytes more than are sent. The connection then ends
        // early, which is how a download cut short is played.
        head << "HTTP/1.1 " << (ok ? "200 OK" : "404 Not Found") << "\r\nContent-Length: " << body.size() + promised
             << "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
        std::string answer = head.str() + body;
        send(c, answer.data(), static_cast<int>(answer.size()), 0);
        // Tells the client that no more comes; for a short answer this is the moment it can notice
        // the missing bytes.
        shutdown(c, SD_SEND);
    }

    SOCKET listener_ = INVALID_SOCKET;
    HANDLE thread_ = nullptr;
    int port_ = 0;
    CRITICAL_SECTION lock_;
    std::map<std::string, std::string> files_;
    std::map<std::string, size_t> short_;
    std::map<std::string, Shape> shapes_;
    std::vector<std::string> requests_;
};

// A missing file reads as empty text. Log and Transcript rely on this: a run that wrote nothing
// gives an empty list. Binary mode keeps the bytes of DLLs and certificates as they are.
std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();  // the log is a text file
        }
        lines.push_back(line);
    }
    return lines;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string VersionOf(const std::string& path)
{
    VersionPair v;
    if (GetFileVersion(path.c_str(), &v) != 0) {
        return "none";
    }
    return std::to_string(v.high >> 16) + "." + std::to_string(v.high & 0xFFFF) + "." + std::to_string(v.low >> 16) +
           "." + std::to_string(v.low & 0xFFFF);
}

// Other programs share the temporary folder, so the tests compare the count before and after a run
// and do not expect 0.
int CountTempFiles(const char* pattern)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((std::string(temp) + pattern).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int n = 0;
    do {
        ++n;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return n;
}

// The updater installed in a folder of its own beside a program of version 1.2.0.0, with a product key of its
// own, and the environment its test build reads.
class UpdaterRun : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The tests' CA is trusted in this prefix while the suite runs (the check then sees a complete chain).
        std::string ca = ReadFileText(BesideProgram("updtest\\signer\\testca.der"));
        HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "ROOT");
        ASSERT_NE(nullptr, root);
        // Replacing an existing entry keeps this working when an interrupted run left the same
        // certificate behind. The store belongs to the whole machine, so TearDownTestSuite has to
        // take the certificate out again.
        ASSERT_TRUE(CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING,
                                                     reinterpret_cast<const BYTE*>(ca.data()),
                                                     static_cast<DWORD>(ca.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                     nullptr));
        CertCloseStore(root, 0);
    }
    static void TearDownTestSuite()
    {
        std::string ca = ReadFileText(BesideProgram("updtest\\signer\\testca.der"));
        PCCERT_CONTEXT cert = CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(ca.data()),
                                                           static_cast<DWORD>(ca.size()));
        HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "ROOT");
        // Deleting needs the store's own entry, not a context made from the file, so the file's
        // certificate serves only to find it. Any of the handles may be null, and each later step
        // tests its own.
        PCCERT_CONTEXT found = cert && root ? CertFindCertificateInStore(root, X509_ASN_ENCODING, 0,
                                                                         CERT_FIND_EXISTING, cert, nullptr)
                                            : nullptr;
        if (found) {
            CertDeleteCertificateFromStore(found);  // frees `found`
        }
        if (cert) {
            CertFreeCertificateContext(cert);
        }
        if (root) {
            CertCloseStore(root, 0);
        }
    }

    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        // Process id and tick count make a key that names both the folder and the registry keys of
        // this one test, so stamps of other tests or of an installed product are not touched.
        key = "MwUpdTest" + std::to_string(GetCurrentProcessId()) + "x" + std::to_string(GetTickCount());
        folder = std::string(temp) + key;
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        ASSERT_TRUE(CopyFileA(Material("QuorvaneUpdateTest.exe").c_str(),
                              (folder + "\\QuorvaneUpdate.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(Material("upd_v1_2.dll").c_str(), (folder + "\\Marrowins.exe").c_str(), FALSE));
        // Set in the test's own process, because the updater inherits its environment. The values
        // outlive a test, which is why answers and failing copy are emptied here for each one.
        SetEnvironmentVariableA("MW_UPDATER_TEST_SERVER", ("127.0.0.1:" + std::to_string(server.Port())).c_str());
        SetEnvironmentVariableA("MW_UPDATER_TEST_TRANSCRIPT", (folder + "\\transcript.txt").c_str());
        SetEnvironmentVariableA("MW_UPDATER_TEST_ANSWERS", "");
        SetEnvironmentVariableA("MW_UPDATER_TEST_FAIL_COPY", "");
        stamps = "Software\\Quorvane\\QuorvaneUpdate\\" + key;
        settings = "Software\\Quorvane\\" + key;
    }
    void TearDown() override
    {
        DeleteKeyTree(HKEY_CURRENT_USER, stamps.c_str());
        DeleteKeyTree(HKEY_CURRENT_USER, settings.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Quorvane\\QuorvaneUpdate");  // only when nothing else is in it
        RemoveTree(folder);
    }
    // Works depth first, because RemoveDirectoryA takes only an empty folder.
    static void RemoveTree(const std::string& path)
    {
        WIN32_FIND_DATAA f;
        HANDLE h = FindFirstFileA((path + "\\*").c_str(), &f);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string name = f.cFileName;
                // Following these two entries would lead back into the same folder or out of it,
                // and the deletion with it.
                if (name == "." || name == "..") {
                    continue;
                }
                std::string sub = path + "\\" + name;
                if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(sub);
                } else {
                    // DeleteFileA refuses a read-only file, so the attribute is cleared first.
                    SetFileAttributesA(sub.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileA(sub.c_str());
                }
            } while (FindNextFileA(h, &f));
            FindClose(h);
        }
        RemoveDirectoryA(path.c_str());
    }

    static std::string Material(const char* name) { return BesideProgram((std::string("updtest\\") + name).c_str()); }

    // Starts the updater the way the main program does; its exit code (a limit of 60 s, then a failure).
    DWORD Run(const char* arguments = nullptr)
    {
        // Without arguments of its own a test gets the usual three: program file, this test's key
        // and display name. The key decides which stamps and which paths on the server the run
        // uses.
        std::string line = "\"" + folder + "\\QuorvaneUpdate.exe\" " +
                           (arguments ? std::string(arguments) : "Marrowins.exe " + key + " Marrowins");
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        // CreateProcessA takes its command line through a pointer that is not const, so it gets a
        // writable, terminated copy.
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
            ADD_FAILURE() << "the updater did not start";
            return 0xDEAD;
        }
        // Differs from the codes the updater returns, 0 and -1, so a run that did not end cannot
        // pass for one of them.
        DWORD code = 0xDEAD;
        if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) {
            GetExitCodeProcess(pi.hProcess, &code);
        } else {
            // An updater left running would keep its mutex, and the tests after this one would
            // then be turned away with -1.
            TerminateProcess(pi.hProcess, 0xDEAD);
            ADD_FAILURE() << "the updater did not end";
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return code;
    }

    // The log's lines without their date and time ("2026-12-19 08:30:00 - ").
    std::vector<std::string> Log()
    {
        std::vector<std::string> lines;
        for (const std::string& l : Lines(ReadFileText(folder + "\\update.log"))) {
            // The date and time take 19 characters and " - " another 3, so the message starts at
            // 22. A shorter line is kept whole, so the failure shows what it was.
            EXPECT_GT(l.size(), 22u);
            EXPECT_EQ(" - ", l.substr(19, 3)) << l;
            lines.push_back(l.size() > 22 ? l.substr(22) : l);
        }
        return lines;
    }
    // Empty when the updater showed no message box and opened no page, since the file is then
    // never created.
    std::vector<std::string> Transcript() { return Lines(ReadFileText(folder + "\\transcript.txt")); }

    // Writes the same eight bytes under REG_QWORD as the updater's StampTime. A negative age puts
    // the date in the future.
    void Stamp(const char* name, double daysAgo)
    {
        double date = CurrentOleDate() - daysAgo;
        HKEY k = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, stamps.c_str(), &k));
        RegSetValueExA(k, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&date), sizeof date);
        RegCloseKey(k);
    }
    // Days since the stamp; -1 when there is none.
    double StampAge(const char* name)
    {
        double date = 0;
        DWORD type = 0, size = sizeof date;
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, stamps.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) {
            return -1;
        }
        // The key is closed before the result is judged, so no return leaves it open. A value of
        // another type counts as no stamp, as it does in the updater.
        LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&date), &size);
        RegCloseKey(k);
        return rc == ERROR_SUCCESS && type == REG_QWORD ? CurrentOleDate() - date : -1;
    }
    // Only the version check is due.
    void CheckDue()
    {
        // Half a day is well below the seven days of the notification, and 5.1 is just above the
        // five days of the check. Log and requests then hold nothing of the notification.
        Stamp("LastNotifyQuorvane", 0.5);
        Stamp("LastCheckUpdates", 5.1);
    }
    // Product and module list are placed side by side below the root, where the updater looks for
    // each of them by name.
    void PutVersionFile(const std::string& product, const std::string& modules)
    {
        server.Put("/updates/" + key + "/VerInfo.xml",
                   "<?xml version=\"1.0\"?>\r\n<verinfo>" + product + "<modules>" + modules + "</modules></verinfo>");
    }
    static std::string Product(const char* version, const char* url = "http://example.invalid/new")
    {
        return std::string("<product><version>") + version + "</version><message>A new Marrowins is out. Get it?"
               "</message><url>" + url + "</url></product>";
    }
    static std::string Module(const char* local, const std::string& remote, const char* version = "1,5,0,0",
                              const char* minver = "1,0,0,0", const char* maxver = "1,9,0,0")
    {
        std::string m = "<module><local>" + std::string(local) + "</local><remote>" + remote + "</remote>";
        if (version) {
            m += "<version>" + std::string(version) + "</version>";
        }
        m += "<minver>" + std::string(minver) + "</minver>";
        if (maxver) {
            m += "<maxver>" + std::string(maxver) + "</maxver>";
        }
        return m + "</module>";
    }
    std::string Url(const char* path) { return "http://127.0.0.1:" + std::to_string(server.Port()) + path; }
    void Serve(const char* path, const char* material) { server.Put(path, ReadFileText(Material(material))); }
    // Puts a module of a known version into the program's folder, where the updater compares it
    // with the version file.
    void Place(const char* material, const char* local)
    {
        ASSERT_TRUE(CopyFileA(Material(material).c_str(), (folder + "\\" + local).c_str(), FALSE));
    }

    static constexpr const char* kQuestion = "box 40024 ";  // Yes and No, question icon, topmost
    static constexpr const char* kNotice = "box 40040 ";    // information icon, topmost
    static constexpr const char* kWarning = "box 40030 ";   // warning icon, topmost
    // The text carries the display name, the third argument of Run, so it also proves that the
    // arguments arrive in the right order.
    const std::string kModulesQuestion =
        std::string(kQuestion) + "There are updates available for Marrowins. Would you like to download and install "
                                 "them now?";
    const std::string kRestart =
        std::string(kNotice) + "You will need to restart Marrowins in order for the updates to apply.";

    LocalServer server;
    std::string key, folder, stamps, settings;
};

TEST_F(UpdaterRun, EachIntervalEitherSideOfItsLimit)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, settings.c_str(), &k));
    // The 7 must come back as "run=7" in the notification's request, which shows that the count is
    // read from the product's own key.
    DWORD runs = 7;
    RegSetValueExA(k, "Runs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&runs), sizeof runs);
    RegCloseKey(k);
    // Without an answer here the notification would get a 404, and "Unable to notify Quorvane."
    // would appear in the log as well.
    server.Put("/notify.php?product=" + key + "&run=7", "ok");
    PutVersionFile(Product("1,2,0,0"), "");
    const std::string notify = "/notify.php?product=" + key + "&run=7", verinfo = "/updates/" + key + "/VerInfo.xml";
    const struct {
        const char* name;
        double notifyAgo, checkAgo;  // days; a negative age lies in the future
        std::vector<std::string> log;
        bool notified, checked;
    } cases[] = {
        {"nothing due", 6.9, 4.9, {}, false, false},
        {"notification due", 7.1, 4.9, {"Notifying Quorvane..."}, true, false},
        {"check due", 6.9, 5.1, {"Checking for updates..."}, false, true},
        {"both due", 7.1, 5.1, {"Notifying Quorvane...", "Checking for updates..."}, true, true},
        {"stamps in the future", -30, -30, {"Notifying Quorvane...", "Checking for updates..."}, true, true},
    };
    int tempFiles = CountTempFiles("qvu*.tmp");
    for (const auto& c : cases) {
        DeleteFileA((folder + "\\update.log").c_str());
        // The server's list grows through all the cases, so only the requests after this point
        // belong to the present one.
        size_t asked = server.Requests().size();
        Stamp("LastNotifyQuorvane", c.notifyAgo);
        Stamp("LastCheckUpdates", c.checkAgo);
        EXPECT_EQ(0u, Run()) << c.name;
        EXPECT_EQ(c.log, Log()) << c.name;
        std::vector<std::string> requests = server.Requests();
        requests.erase(requests.begin(), requests.begin() + asked);
        std::vector<std::string> expected;
        if (c.notified) {
            expected.push_back(notify);
        }
        if (c.checked) {
            expected.push_back(verinfo);
        }
        // Compares the requests in order: when both are due, the notification comes before the
        // version file.
        EXPECT_EQ(expected, requests) << c.name;
        // 0.01 days is a little over 14 minutes, ample for one run. A step that ran must have a
        // new stamp, also in the case where the old one lay in the future.
        EXPECT_LT(StampAge("LastNotifyQuorvane"), c.notified ? 0.01 : 100) << c.name;
        EXPECT_LT(StampAge("LastCheckUpdates"), c.checked ? 0.01 : 100) << c.name;
    }
    EXPECT_EQ(tempFiles, CountTempFiles("qvu*.tmp"));  // the version file's copy went each time
    EXPECT_TRUE(Transcript().empty());                  // an old product and no modules: nothing to ask
}

TEST_F(UpdaterRun, FailedRequestsAreLoggedAndEndTheCheck)
{
    SetEnvironmentVariableA("MW_UPDATER_TEST_SERVER", "127.0.0.1:1");  // nothing listens
    // A new key has no stamps, so both steps are due. The exit code is 0 although each request
    // fails, because WinMain does not pass on what RunUpdate returns.
    EXPECT_EQ(0u, Run());
    EXPECT_EQ((std::vector<std::string>{"Notifying Quorvane...", "Unable to notify Quorvane.",
                                        "Checking for updates..."}),
              Log());
    // The check is stamped though it failed: the next one is five days later.
    EXPECT_GE(StampAge("LastCheckUpdates"), 0.0);
    EXPECT_LT(StampAge("LastCheckUpdates"), 0.01);

    // A malformed version file and a program without a version resource end the check the same way.
    SetEnvironmentVariableA("MW_UPDATER_TEST_SERVER", ("127.0.0.1:" + std::to_string(server.Port())).c_str());
    // The file comes down but its elements are never closed, so this time the load fails, not the
    // request.
    server.Put("/updates/" + key + "/VerInfo.xml", "<verinfo><product>");
    DeleteFileA((folder + "\\update.log").c_str());
    CheckDue();
    EXPECT_EQ(0u, Run());
    // The load failure adds no line of its own: the log shows only that a check began.
    EXPECT_EQ(std::vector<std::string>{"Checking for updates..."}, Log());
    EXPECT_TRUE(Transcript().empty());

    // A program whose version cannot be read ends the check before the version file, and the log says why.
    PutVersionFile(Product("1,2,0,0"), "");
    ASSERT_TRUE(CopyFileA(Material("upd_noversion.dll").c_str(), (folder + "\\Marrowins.exe").c_str(), FALSE));
    DeleteFileA((folder + "\\update.log").c_str());
    CheckDue();
    size_t asked = server.Requests().size();
    EXPECT_EQ(0u, Run());
    EXPECT_EQ((std::vector<std::string>{"Checking for updates...",
                                        "Unable to read the version of 'Marrowins.exe'; no update can be checked."}),
              Log());
    // The version is read before the version file is asked for, so the server must not have seen a
    // further request.
    EXPECT_EQ(asked, server.Requests().size());
    EXPECT_TRUE(Transcript().empty());
}

TEST_F(UpdaterRun, TheNewVersionIsOfferedAtMostEveryThreeDays)
{
    // The installed module is 1.4 and the version file offers 1.5, so the module question is due
    // in each case. Whether it appears shows if the run went on past the product's offer.
    Place("upd_v1_4.dll", "Strip.dll");
    Serve("/m/Strip.dll", "signer\\signed-maker.dll");
    const std::string module = Module("Strip.dll", Url("/m/Strip.dll"));
    const std::string offer = std::string(kQuestion) + "A new Marrowins is out. Get it?";
    const struct {
        const char* name;
        const char* version;
        const char* url;
        double proposedAgo;  // < 0: never
        const char* answers;
        std::vector<std::string> log;
        std::vector<std::string> transcript;
    } cases[] = {
        {"same version", "1,2,0,0", "http://example.invalid/new", -1, "N", {"Checking for updates..."},
         {kModulesQuestion}},
        {"a number above 255", "1,256,0,0", "http://example.invalid/new", -1, "N", {"Checking for updates..."},
         {kModulesQuestion}},
        {"offered 2.9 days ago", "1,2,0,1", "http://example.invalid/new", 2.9, "N",
         {"Checking for updates...", "New version available."}, {kModulesQuestion}},
        {"declined", "1,2,0,1", "http://example.invalid/new", 3.1, "NN",
         {"Checking for updates...", "New version available."}, {offer, kModulesQuestion}},
        {"accepted: the page and no module", "1,2,0,1", "http://example.invalid/new page\"-k", -1, "YY",
         {"Checking for updates...", "New version available."},
         {offer, "open iexplore.exe \"http://example.invalid/new%20page%22-k\""}},
        {"accepted, but no web page", "2,0,0,0", "file:///C:/windows/system32/calc.exe", -1, "YY",
         {"Checking for updates...", "New version available.",
          "The new version's address 'file:///C:/windows/system32/calc.exe' is not a web page; it was not opened."},
         {offer}},
    };
    // Log, transcript and stamps are removed for each case; an offer made in the case before would
    // otherwise hold back the next one for three days.
    for (const auto& c : cases) {
        DeleteFileA((folder + "\\update.log").c_str());
        DeleteFileA((folder + "\\transcript.txt").c_str());
        DeleteKeyTree(HKEY_CURRENT_USER, stamps.c_str());
        CheckDue();
        // A negative value leaves the stamp out, which is a product that has never been offered.
        if (c.proposedAgo >= 0) {
            Stamp("LastProposeNewVersion", c.proposedAgo);
        }
        PutVersionFile(Product(c.version, c.url), module);
        // The letters are used up one per question. "NN" declines offer and modules; with "YY" the
        // second letter must stay unused, since accepting the offer ends the run before the
        // modules.
        SetEnvironmentVariableA("MW_UPDATER_TEST_ANSWERS", c.answers);
        EXPECT_EQ(0u, Run()) << c.name;
        EXPECT_EQ(c.log, Log()) << c.name;
        // Where the page is opened, its address must arrive as one quoted parameter, with the
        // blank as %20 and the quote as %22. The address that is no web page gets its question but
        // no "open" line.
        EXPECT_EQ(c.transcript, Transcript()) << c.name;
        EXPECT_FALSE(server.WasAsked("/m/Strip.dll")) << c.name;  // every module question was declined
        EXPECT_EQ("1.4.0.0", VersionOf(folder + "\\Strip.dll")) << c.name;
    }
}

TEST_F(UpdaterRun, ModulesApplyAreNumberedCheckedAndInstalled)
{
    Place("upd_v1_4.dll", "keep14.dll");
    Place("upd_v1_5.dll", "same15.dll");
    Place("upd_noversion.dll", "noversion.dll");
    Serve("/m/signed", "signer\\signed-maker.dll");
    Serve("/m/other", "signer\\signed-other.dll");
    Serve("/m/unsigned", "upd_v1_5.dll");
    std::string tampered = ReadFileText(Material("signer\\signed-maker.dll"));
    // XOR with a value other than 0 is certain to change the byte. The file keeps its length, so
    // it downloads like the others and fails only at the signature.
    tampered[tampered.size() / 3] ^= 0x55;
    server.Put("/m/tampered", tampered);
    // The folder exists, so the tampered module cannot be missing merely because there was no
    // place to copy it to.
    ASSERT_TRUE(CreateDirectoryA((folder + "\\zpl").c_str(), nullptr));
    // The local server speaks no TLS, so this download must fail; it must not be tried again as
    // plain http.
    std::string secure = "https://127.0.0.1:" + std::to_string(server.Port()) + "/m/secure";
    // The numbers beside the children are their positions and thus the names of the downloads: the
    // first module is the second child and becomes mod2.
    PutVersionFile(Product("1,2,0,0"),
                   "<!-- the first child is a comment -->" +                      // 1
                       Module("keep14.dll", Url("/m/signed")) +                   // 2 applies, installed
                       Module("none.dll", Url("/m/unsigned")) +                   // 3 unsigned
                       Module("same15.dll", Url("/m/same15")) +                   // 4 already 1.5
                       Module("range.dll", Url("/m/range"), "1,5,0,0", "1,3,0,0") +  // 5 above the program
                       Module("badver.dll", Url("/m/badver"), "1,256,0,0") +     // 6 no version
                       Module("..\\escape.dll", Url("/m/escape")) +               // 7 outside the folder
                       Module("noversion.dll", Url("/m/other")) +                 // 8 another signer
                       Module("zpl\\tampered.zpl", Url("/m/tampered")) +          // 9 changed after signing
                       Module("nomax.dll", Url("/m/nomax"), "1,5,0,0", "1,0,0,0", nullptr) +  // 10 no maxver
                       Module("gone.dll", Url("/m/gone")) +                       // 11 not on the server
                       Module("a/../../x.dll", Url("/m/x")) +                     // 12 outside the folder
                       Module("secure.dll", secure) +                             // 13 https
                       Module("C:x.dll", Url("/m/x")));                            // 14 a drive
    CheckDue();
    SetEnvironmentVariableA("MW_UPDATER_TEST_ANSWERS", "Y");
    EXPECT_EQ(0u, Run());

    // Names outside the folder are reported twice because the rules run once for the count and
    // once for the download. The install lines follow after all the downloads.
    const std::vector<std::string> log = {
        "Checking for updates...",
        // the dry run
        "The module name '..\\escape.dll' is outside the updater's folder; it is skipped.",
        "The module name 'a/../../x.dll' is outside the updater's folder; it is skipped.",
        "The module name 'C:x.dll' is outside the updater's folder; it is skipped.",
        "New modules available, downloading...",
        "Downloading 'keep14.dll'...",
        "Downloading 'none.dll'...",
        "The module name '..\\escape.dll' is outside the updater's folder; it is skipped.",
        "Downloading 'noversion.dll'...",
        "Downloading 'zpl\\tampered.zpl'...",
        "Downloading 'gone.dll'...",
        "Unable to fetch '" + Url("/m/gone") + "'.",
        "The module name 'a/../../x.dll' is outside the updater's folder; it is skipped.",
        "Downloading 'secure.dll'...",
        "Unable to fetch '" + secure + "'.",
        "The module name 'C:x.dll' is outside the updater's folder; it is skipped.",
        "'keep14.dll' updated.",
        "'none.dll' is not signed by the maker (code 0x800B0100); the download was deleted.",
        "'noversion.dll' is not signed by the maker (code 0x800B0109); the download was deleted.",
        "'zpl\\tampered.zpl' is not signed by the maker (code 0x80096010); the download was deleted.",
    };
    EXPECT_EQ(log, Log());
    // Six modules apply: 2, 3, 8, 9, 11 and 13. Four come down, so two have failed already; the
    // signature check refuses three of the four, which makes 5, and the one installed brings the
    // restart notice.
    EXPECT_EQ((std::vector<std::string>{
                  kModulesQuestion, kRestart,
                  std::string(kWarning) + "5 of the updates for Marrowins could not be installed. The file update.log "
                                          "beside the updater tells why."}),
              Transcript());
    // Only the modules that apply were fetched, and nothing of https as plain http.
    for (const char* never : {"/m/same15", "/m/range", "/m/badver", "/m/escape", "/m/nomax", "/m/x", "/m/secure"}) {
        // Modules 4, 5, 6, 7, 10 and 12 were ruled out before any request, and the https one must
        // not show up as a readable path.
        EXPECT_FALSE(server.WasAsked(never)) << never;
    }
    EXPECT_EQ("1.5.0.0", VersionOf(folder + "\\keep14.dll"));
    EXPECT_EQ("1.4.0.0", VersionOf(folder + "\\Updates\\mod2.old"));  // the second child replaced it
    EXPECT_FALSE(Exists(folder + "\\Updates\\mod2"));
    // The refused download must leave the present file in place, and this one has no version
    // resource.
    EXPECT_EQ("none", VersionOf(folder + "\\noversion.dll"));
    for (const char* gone : {"none.dll", "zpl\\tampered.zpl", "Updates\\mod3", "Updates\\mod8", "Updates\\mod9",
                             "Updates\\mod11", "Updates\\mod13", "..\\escape.dll"}) {
        EXPECT_FALSE(Exists(folder + "\\" + gone)) << gone;
    }
}

TEST_F(UpdaterRun, AFailedCopyPutsTheOldModuleBack)
{
    // One module is enough, as both cases go for the same file: the first fails after the old
    // module was moved aside and so tests the way back, the second fails at the move itself.
    Place("upd_v1_4.dll", "victim.dll");
    Serve("/m/victim", "signer\\signed-maker.dll");
    PutVersionFile(Product("1,2,0,0"), Module("victim.dll", Url("/m/victim")));
    SetEnvironmentVariableA("MW_UPDATER_TEST_ANSWERS", "Y");
    const std::string failed = std::string(kWarning) +
                               "1 of the updates for Marrowins could not be installed. The file update.log beside the "
                               "updater tells why.";
    const struct {
        const char* name;
        bool failCopy, holdOpen;
        const char* line;
    } cases[] = {
        {"copy fails", true, false, "Unable to copy onto 'victim.dll' (code 5)."},
        {"rename fails", false, true, "Unable to rename existing file 'victim.dll' (code 32)."},
    };
    // The second case runs in the folder the first one left behind. It can only pass when the old
    // module is back at its place and still applies.
    for (const auto& c : cases) {
        DeleteFileA((folder + "\\update.log").c_str());
        DeleteFileA((folder + "\\transcript.txt").c_str());
        CheckDue();
        // The name is compared with the last part of the target, so this copy fails with access
        // denied; an empty value lets each copy through.
        SetEnvironmentVariableA("MW_UPDATER_TEST_FAIL_COPY", c.failCopy ? "victim.dll" : "");
        // A file open without delete sharing cannot be renamed.
        HANDLE open = c.holdOpen ? CreateFileA((folder + "\\victim.dll").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                               nullptr, OPEN_EXISTING, 0, nullptr)
                                 : INVALID_HANDLE_VALUE;
        EXPECT_EQ(0u, Run()) << c.name;
        if (open != INVALID_HANDLE_VALUE) {
            // Closed before the checks, so that TearDown can delete the file afterwards.
            CloseHandle(open);
        }
        EXPECT_EQ((std::vector<std::string>{"Checking for updates...", "New modules available, downloading...",
                                            "Downloading 'victim.dll'...", c.line}),
                  Log())
            << c.name;
        // No restart notice may appear, as nothing was installed.
        EXPECT_EQ((std::vector<std::string>{kModulesQuestion, failed}), Transcript()) << c.name;
        EXPECT_EQ("1.4.0.0", VersionOf(folder + "\\victim.dll")) << c.name;  // the program still starts
        EXPECT_FALSE(Exists(folder + "\\Updates\\mod1")) << c.name;       // the download went
    }
}

// A download cut short is no module: it fails and leaves nothing behind.
TEST_F(UpdaterRun, ADownloadCutShortFails)
{
    Place("upd_v1_4.dll", "keep14.dll");
    // The body is the properly signed module, but 4096 bytes more are announced than sent. Only
    // the missing rest can make this download fail.
    server.Put("/m/cut", ReadFileText(Material("signer\\signed-maker.dll")), 4096);
    PutVersionFile(Product("1,2,0,0"), Module("keep14.dll", Url("/m/cut")));
    CheckDue();
    SetEnvironmentVariableA("MW_UPDATER_TEST_ANSWERS", "Y");
    EXPECT_EQ(0u, Run());
    // The failure is told at the download; no line of an install may follow, since the module
    // never got into the list.
    EXPECT_EQ((std::vector<std::string>{"Checking for updates...", "New modules available, downloading...",
                                        "Downloading 'keep14.dll'...", "Unable to fetch '" + Url("/m/cut") + "'."}),
              Log());
    EXPECT_FALSE(Exists(folder + "\\Updates\\mod1"));
    EXPECT_EQ("1.4.0.0", VersionOf(folder + "\\keep14.dll"));
}

// A server that sends for ever or stops in the middle of an answer keeps the updater only within its limits
// (the size of what it fetches, the time of a request), and what came until then goes.
TEST_F(UpdaterRun, EndlessAndStalledAnswersEndWithinTheLimits)
{
    Place("upd_v1_4.dll", "keep14.dll");
    // The cases misbehave at either of the two places where the updater writes an answer to a
    // file: the version file and the module.
    const std::string verinfo = "/updates/" + key + "/VerInfo.xml";
    const std::string moduleFile = ReadFileText(Material("signer\\signed-maker.dll"));
    const std::string failedModule = std::string(kWarning) +
                                     "1 of the updates for Marrowins could not be installed. The file update.log "
                                     "beside the updater tells why.";
    const struct {
        const char* name;
        bool versionFile;            // which answer misbehaves: the version file or the module
        LocalServer::Shape shape;
        const char* timeLimitMs;     // "" for the program's own limits
    } cases[] = {
        {"endless version file", true, LocalServer::Shape::Endless, ""},
        {"stalled version file", true, LocalServer::Shape::Stalled, "3000"},
        {"endless module", false, LocalServer::Shape::Endless, ""},
        {"stalled module", false, LocalServer::Shape::Stalled, "3000"},
    };
    const int tempFiles = CountTempFiles("qvu*.tmp");
    for (const auto& c : cases) {
        DeleteFileA((folder + "\\update.log").c_str());
        DeleteFileA((folder + "\\transcript.txt").c_str());
        CheckDue();
        SetEnvironmentVariableA("MW_UPDATER_TEST_ANSWERS", "Y");
        // For a stalled answer the updater waits at most 3000 ms instead of its own limits, which
        // keeps the test short. The endless answers run without this, so that the program's own
        // limits end them.
        SetEnvironmentVariableA("MW_UPDATER_TEST_TIME_LIMIT_MS", c.timeLimitMs);
        const std::string versionFile = "<?xml version=\"1.0\"?>\r\n<verinfo>" + Product("1,2,0,0") + "<modules>" +
                                        Module("keep14.dll", Url("/m/bad")) + "</modules></verinfo>";
        if (c.versionFile) {
            // The first 40 characters stop inside the product tag, so what arrives is no complete
            // document. An endless answer does not use this text at all.
            server.Put(verinfo, versionFile.substr(0, 40), 100000, c.shape);
        } else {
            PutVersionFile(Product("1,2,0,0"), Module("keep14.dll", Url("/m/bad")));
            // Announces 5000 bytes plus the whole length of the module but sends only the first
            // 5000. As with the version file, an endless answer ignores body and length.
            server.Put("/m/bad", moduleFile.substr(0, 5000), moduleFile.size(), c.shape);
        }
        EXPECT_EQ(0u, Run()) << c.name;
        // Put back at once, as SetUp does not reset this variable and the next test would inherit
        // the limit.
        SetEnvironmentVariableA("MW_UPDATER_TEST_TIME_LIMIT_MS", "");
        if (c.versionFile) {
            EXPECT_EQ(std::vector<std::string>{"Checking for updates..."}, Log()) << c.name;
            EXPECT_TRUE(Transcript().empty()) << c.name;
        } else {
            EXPECT_EQ((std::vector<std::string>{"Checking for updates...", "New modules available, downloading...",
                                                "Downloading 'keep14.dll'...",
                                                "Unable to fetch '" + Url("/m/bad") + "'."}),
                      Log())
                << c.name;
            EXPECT_EQ((std::vector<std::string>{kModulesQuestion, failedModule}), Transcript()) << c.name;
            EXPECT_TRUE(server.WasAsked("/m/bad")) << c.name;
        }
        // The version file is fetched into a temporary file, and that has to go even when the
        // answer never ended.
        EXPECT_EQ(tempFiles, CountTempFiles("qvu*.tmp")) << c.name;
        // With a bad version file the folder is never created; with a bad module it is created,
        // found empty and removed.
        EXPECT_FALSE(Exists(folder + "\\Updates")) << c.name;
        EXPECT_EQ("1.4.0.0", VersionOf(folder + "\\keep14.dll")) << c.name;
    }
}

// More modules than one run takes: the rest wait for the next check, and only what was tried and failed is
// told as a failure.
TEST_F(UpdaterRun, ModulesBeyondTheListWaitAndAreNotCountedAsFailures)
{
    server.Put("/m/tiny", "not a module");  // comes down, then fails the signature check
    std::string modules;
    const int extra = 2;
    for (int i = 0; i < 128 + extra; ++i) {
        // None of these files exists in the folder, so all 130 apply. They share one address,
        // since it is the number of downloads that counts here.
        modules += Module(("many" + std::to_string(i) + ".dll").c_str(), Url("/m/tiny"));
    }
    PutVersionFile(Product("1,2,0,0"), modules);
    CheckDue();
    SetEnvironmentVariableA("MW_UPDATER_TEST_ANSWERS", "Y");
    EXPECT_EQ(0u, Run());
    int waiting = 0, refused = 0;
    for (const std::string& line : Log()) {
        // Adds 1 for each line that contains the text.
        waiting += line.find("waits for the next check.") != std::string::npos;
        refused += line.find("is not signed by the maker") != std::string::npos;
    }
    // The dry run does not look at the list's limit and reports nobody as waiting, so there are 2
    // such lines and not 4.
    EXPECT_EQ(extra, waiting);
    EXPECT_EQ(128, refused);
    // 130 applicable - 128 downloaded - 2 waiting leaves no failed download; the 128 in the
    // message are the refused signatures.
    EXPECT_EQ((std::vector<std::string>{kModulesQuestion,
                                        std::string(kWarning) + "128 of the updates for Marrowins could not be "
                                                                "installed. The file update.log beside the updater "
                                                                "tells why."}),
              Transcript());
    EXPECT_FALSE(Exists(folder + "\\Updates"));
}

// The dry run alone decides whether to ask, so after a "No" there may be no request for the
// module, no further log line and no Updates folder.
TEST_F(UpdaterRun, DecliningTheModulesFetchesNothing)
{
    Place("upd_v1_4.dll", "keep14.dll");
    Serve("/m/signed", "signer\\signed-maker.dll");
    PutVersionFile(Product("1,2,0,0"), Module("keep14.dll", Url("/m/signed")));
    CheckDue();
    SetEnvironmentVariableA("MW_UPDATER_TEST_ANSWERS", "N");
    EXPECT_EQ(0u, Run());
    EXPECT_EQ(std::vector<std::string>{"Checking for updates..."}, Log());
    EXPECT_EQ(std::vector<std::string>{kModulesQuestion}, Transcript());
    EXPECT_FALSE(server.WasAsked("/m/signed"));
    EXPECT_FALSE(Exists(folder + "\\Updates"));
}

// The main program starts the updater beside itself with its file, product key and name, in its own folder.
TEST_F(UpdaterRun, TheProgramStartsTheUpdaterBesideIt)
{
    const std::string product = "Marrowins2";  // the program's own key
    const std::string ownStamps = "Software\\Quorvane\\QuorvaneUpdate\\" + product;
    // This key is the main program's, not the test's own, so TearDown does not know it. Stamps
    // left under it would keep the steps from being due, which is why it is deleted both before
    // and after.
    DeleteKeyTree(HKEY_CURRENT_USER, ownStamps.c_str());
    ASSERT_TRUE(CopyFileA(Material("updater_host_start.exe").c_str(), (folder + "\\starter.exe").c_str(), FALSE));
    Place("upd_v1_4.dll", "keep14.dll");
    // The module's address has no answer on the server. It needs none, since the question is
    // declined.
    server.Put("/updates/" + product + "/VerInfo.xml",
               "<verinfo>" + Product("1,2,0,0") + "<modules>" + Module("keep14.dll", Url("/m/signed")) +
                   "</modules></verinfo>");
    SetEnvironmentVariableA("MW_UPDATER_TEST_ANSWERS", "N");

    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    char line[MAX_PATH + 2];
    snprintf(line, sizeof line, "\"%s\\starter.exe\"", folder.c_str());
    // Started from elsewhere: the updater must still get the program's folder as its own.
    ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, "C:\\", &si, &pi));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 30000));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The starter does not wait for the updater (neither does the program): its end shows in its transcript.
    const DWORD start = GetTickCount();
    // The question's line is the first sign of the updater and may take a while; after 30 seconds
    // the checks below report what is missing.
    while (Transcript().empty() && GetTickCount() - start < 30000) {
        Sleep(50);
    }
    for (DWORD waited = GetTickCount(); GetTickCount() - waited < 30000; Sleep(50)) {
        // The named mutex exists as long as somebody holds a handle to it, so failing to open it
        // means the updater has ended and its log is complete.
        HANDLE running = OpenMutexA(SYNCHRONIZE, FALSE, "QuorvaneUpdate_Mutex");
        if (!running) {
            break;
        }
        // Closed again before the next try: a handle kept here would itself keep the mutex alive.
        CloseHandle(running);
    }
    EXPECT_EQ(std::vector<std::string>{kModulesQuestion}, Transcript());  // the display name
    // The server has no answer for the notification (404), which the log tells.
    EXPECT_EQ((std::vector<std::string>{"Notifying Quorvane...", "Unable to notify Quorvane.",
                                        "Checking for updates..."}),
              Log());
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    // The run count comes from the registry of the main program's product and is not known here,
    // so only the start of the request is compared.
    EXPECT_EQ(0u, requests[0].find("/notify.php?product=Marrowins2&run="));  // the product key
    EXPECT_EQ("/updates/Marrowins2/VerInfo.xml", requests[1]);
    DeleteKeyTree(HKEY_CURRENT_USER, ownStamps.c_str());
}

// The shipped updater beside the shipped program, as the program starts it: it reads the program's version and
// asks the maker's server for the version file. The server is reached through a proxy, the tests' local server,
// since the shipped build names the maker's host.
TEST_F(UpdaterRun, TheShippedUpdaterAsksForTheProgramsVersionFile)
{
    const std::string product = "Marrowins2";
    const std::string ownStamps = "Software\\Quorvane\\QuorvaneUpdate\\" + product;
    DeleteKeyTree(HKEY_CURRENT_USER, ownStamps.c_str());
    // Replaces the test build that SetUp placed here. The shipped one ignores the test variables
    // for server and answers, so a message box would have nobody to answer it.
    ASSERT_TRUE(CopyFileA(BesideProgram("QuorvaneUpdate.exe").c_str(), (folder + "\\QuorvaneUpdate.exe").c_str(),
                          FALSE));
    ASSERT_TRUE(CopyFileA(BesideProgram("Marrowins.exe").c_str(), (folder + "\\Marrowins.exe").c_str(), FALSE));
    // A proxy is asked for the whole address, with or without the default port.
    const std::string verinfo = "http://update.quorvane.com/updates/" + product + "/VerInfo.xml";
    // Brings both spellings to one: in "host:80/x" the search finds ":80/", and erasing 3
    // characters leaves "host/x".
    auto withoutPort = [](std::string address) {
        size_t port = address.find(":80/");
        return port == std::string::npos ? address : address.erase(port, 3);
    };
    // The offered version is the product's own and the module list is empty, so neither question
    // comes up and the run can end unattended.
    const std::string answer = "<verinfo><product><version>" MW_PRODUCT_VERSION_COMMAS "</version><message>m"
                               "</message><url>http://example.invalid/</url></product><modules/></verinfo>";
    server.Put(verinfo, answer);
    // The same answer under the spelling with the port, so the check succeeds whichever of the two
    // the client sends.
    server.Put("http://update.quorvane.com:80/updates/" + product + "/VerInfo.xml", answer);
    // Set for this one run and removed right after it, before any check can end the test; later
    // updaters would otherwise inherit the proxy.
    SetEnvironmentVariableA("http_proxy", ("http://127.0.0.1:" + std::to_string(server.Port())).c_str());
    DWORD code = Run(("Marrowins.exe " + product + " Marrowins").c_str());
    SetEnvironmentVariableA("http_proxy", nullptr);
    DeleteKeyTree(HKEY_CURRENT_USER, ownStamps.c_str());
    EXPECT_EQ(0u, code);
    std::vector<std::string> requests = server.Requests();
    // Exactly the notification and the version file, in that order; their addresses are compared
    // without the default port.
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(0u, withoutPort(requests[0]).find("http://update.quorvane.com/notify.php?product=Marrowins2&run="))
        << requests[0];
    EXPECT_EQ(verinfo, withoutPort(requests[1]));
    // The notification has no answer here (404); the check ran to its end quietly: the program is up to date.
    EXPECT_EQ((std::vector<std::string>{"Notifying Quorvane...", "Unable to notify Quorvane.",
                                        "Checking for updates..."}),
              Log());
}

TEST_F(UpdaterRun, OneUpdaterAtATimeAndOnlyWithItsArguments)
{
    // The test plays the first updater by holding the mutex. The real one then finds that the name
    // exists and returns -1 before it makes a runner.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "QuorvaneUpdate_Mutex");
    ASSERT_NE(nullptr, mutex);
    EXPECT_EQ(static_cast<DWORD>(-1), Run());
    CloseHandle(mutex);
    EXPECT_FALSE(Exists(folder + "\\update.log"));
    // Two arguments make an argc of 3, below the 4 that are needed. RunUpdate gives up, yet the
    // exit code is 0, as WinMain returns -1 only for the mutex.
    EXPECT_EQ(0u, Run("Marrowins.exe Marrowins2"));  // too few arguments: nothing is done
    // The log is opened after the arguments are read, so a run without them does not even leave an
    // empty file.
    EXPECT_FALSE(Exists(folder + "\\update.log"));
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
