// Loop files: version detection, the header and record checks, round trips and safe saving.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>

#include "StoreTestKit.h"
#include "common/RefCounted.h"
#include "loopfiles/VeveFile.h"
#include "video/IVideoSurface.h"

namespace {

// Drives the store's reader and writer through real files in a folder of the test's own. Byte
// sequences built by hand are read as models, which pins each version's layout and what gets
// refused; models built in code are saved, checked as bytes and read again, also under another
// screen size. Both fixtures share the folder, a host and a store whose environment the tests
// alter between steps. Data files unpacked by a read land in the temp subfolder, so an empty
// listing there shows that a refused read or a released model left nothing behind.
const int32_t kRect[4] = {512, 76, 1024, 460};

class LoopFileTest : public testing::Test {
protected:
    // Each test starts with an emptied folder and a new environment with its defaults: a screen of
    // 1024 x 768 and no write limit. What one test changes there does not reach the next.
    void SetUp() override
    {
        folder = MakeTestFolder("files");
        temp = folder + "\\temp";
        CreateDirectoryA(temp.c_str(), nullptr);
        host.reset(new StoreTestHost(true));
        kit.reset(new TestStore(host.get(), temp));
    }
    void TearDown() override
    {
        // The store was given a plain pointer to the host, so it has to go first. Models local to
        // the test body are already released by now, and the folder goes last, when nothing should
        // hold its files open.
        kit.reset();
        host.reset();
        RemoveTree(folder);
    }

    std::string Put(const char* name, const LoopBytes& bytes)
    {
        std::string path = folder + "\\" + name;
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(WriteBytesTo(path, bytes.Bytes()));
        return path;
    }
    // A refused file gives a null Ref. For a file that reads, the Ref holds the model, and letting
    // go of it also ends the data files unpacked for its windows.
    Ref<IVeveModel> Read(const std::string& path) { return Ref<IVeveModel>(kit->store.ReadVeveFile(path.c_str())); }
    std::string Title(IVeveWindow* w)
    {
        // The buffer starts empty, so a title that can't be fetched compares as an empty text.
        char b[600] = "";
        w->GetTitle(b, sizeof b);
        return b;
    }
    std::string Class(IVeveWindow* w)
    {
        char b[600] = "";
        w->GetHandlerClass(b, sizeof b);
        return b;
    }
    // A version 3 file of one window with a thumbnail and a data file, as the writer lays it out.
    LoopBytes GoodV3()
    {
        std::vector<uint8_t> data = {'d', 'o', 'c', 's'};
        LoopBytes b;
        // Start and header take 30 bytes. Divided by the saved width of 1024, 2560 pixels are a
        // length of 2.5 and -768 a position of -0.75.
        b.Start(3, true).Header(3, 2560, -768, 1, 1024, 768);
        b.Record(3, kRect, "Title", "MwTestWindowA", "state", MakeJpeg(16, 12, 200, 10, 10), &data);
        return b;
    }

    std::string folder, temp;
    std::unique_ptr<StoreTestHost> host;
    std::unique_ptr<TestStore> kit;
};

TEST_F(LoopFileTest, FindsTheVersionWhereItStands)
{
    struct Case {
        const char* what;
        LoopBytes bytes;
        bool reads;
    };
    // The saved size goes into version 3 alone; the older ones rely on the environment's screen,
    // which is also 1024 wide. So 3072 pixels mean a length of 3.0 in each version.
    auto one = [](int version, bool atTwo) {
        LoopBytes b;
        b.Start(version, atTwo).Header(version, 3072, 0, 1, 1024, 768);
        b.Record(version, kRect, "t", "c", "s", {}, nullptr);
        return b;
    };
    LoopBytes notLoop, shortFile, version7, version4AtTwo;
    notLoop.Text("XP").U32(3).Header(3, 3072, 0, 0, 1024, 768);
    // Six bytes: offset 2 holds 0, and a four-byte version at offset 4 would need two bytes more.
    shortFile.Text("LP").U16(0).U16(0);
    version7.Text("LP").U16(0).U32(7).Header(3, 3072, 0, 0, 1024, 768);
    // 4 at offset 2 is no version there; offset 4 then holds 0x0C000000, above 100: version 0 at offset 4,
    // whose header runs past the end of the file.
    version4AtTwo.Text("LP").U32(4).U32(3072).U32(0xFFFFFFFF);
    // The version 0 case has no version field at all. What stands at offset 4 is its length, 3072,
    // and that being above 100 tells it from a version number; the 7 of the version 7 case is not
    // above 100.
    const Case cases[] = {
        {"version 3 at offset 2", one(3, true), true},
        {"version 3 at offset 4", one(3, false), true},
        {"version 2 at offset 4", one(2, false), true},
        {"version 2 at offset 2", one(2, true), true},
        {"version 1 at offset 4", one(1, false), true},
        {"version 0 after filler", one(0, false), true},
        {"no mark", notLoop, false},
        {"too short to tell", shortFile, false},
        {"version 7", version7, false},
        {"version 4 at offset 2", version4AtTwo, false},
        {"empty", LoopBytes(), false},
    };
    for (const Case& c : cases) {
        std::string path = Put("detect.lp", c.bytes);
        Ref<IVeveModel> model = Read(path);
        VeveFileInfo info = {};
        EXPECT_EQ(c.reads, model.Get() != nullptr) << c.what;
        // The info call has to agree with the full read on every case, refusals included.
        EXPECT_EQ(c.reads ? 0 : -1, kit->store.GetVeveFileInfo(path.c_str(), &info)) << c.what;
        if (c.reads) {
            EXPECT_EQ(1, model->GetCount()) << c.what;
            EXPECT_EQ(1, info.windowCount) << c.what;
            EXPECT_DOUBLE_EQ(3.0, info.length) << c.what;
            // The bytes hold no name; the model takes it from the file's name without its
            // extension.
            EXPECT_STREQ("detect", model->GetName()) << c.what;
        }
    }
}

TEST_F(LoopFileTest, WindowCountLimit)
{
    // Both files hold all the records they announce, so the larger one can't be refused for ending
    // early.
    for (uint32_t count : {10000u, 10001u}) {
        LoopBytes b;
        b.Start(0, false).Header(0, 3072, 0, count);
        for (uint32_t i = 0; i < count; ++i) {
            // The lone empty state stores one NUL byte. A record without texts is refused, so this
            // is about the smallest valid one: 29 bytes, or 290016 for the file of 10000 windows.
            b.Record(0, kRect, nullptr, nullptr, "", {}, nullptr);
        }
        Ref<IVeveModel> model = Read(Put("many.lp", b));
        EXPECT_EQ(count == 10000, model.Get() != nullptr) << count;
        if (model) {
            EXPECT_EQ(10000, model->GetCount());
        }
    }
}

TEST_F(LoopFileTest, SavedScreenSizeConvertsVersion3AndTheCurrentOneTheOthers)
{
    // This screen differs from the saved 1024 x 768 in both directions, so a division by the wrong
    // size shows in each value below.
    kit->env->width_ = 1280;
    kit->env->height_ = 1024;
    LoopBytes v3, v2;
    v3.Start(3, true).Header(3, 2560, -768, 1, 1024, 768).Record(3, kRect, "t", "c", "s", {}, nullptr);
    v2.Start(2, false).Header(2, 2560, -640, 1).Record(2, kRect, "t", "c", "s", {}, nullptr);
    Ref<IVeveModel> saved = Read(Put("v3.lp", v3));
    Ref<IVeveModel> current = Read(Put("v2.lp", v2));
    ASSERT_TRUE(saved && current);
    double rect[4];
    saved->First(nullptr)->GetRect(rect);
    EXPECT_DOUBLE_EQ(2.5, saved->GetLength());
    EXPECT_DOUBLE_EQ(-0.75, saved->GetPosition());
    // 512 / 1024; the vertical edges divide by the height instead, here 768.
    EXPECT_DOUBLE_EQ(0.5, rect[0]);
    EXPECT_DOUBLE_EQ(76.0 / 768, rect[1]);
    current->First(nullptr)->GetRect(rect);
    EXPECT_DOUBLE_EQ(2.5, current->GetLength());  // 2560 / 1280 is 2, raised to the model's least length
    EXPECT_DOUBLE_EQ(-0.5, current->GetPosition());
    // The same 512 pixels, now over the current width of 1280.
    EXPECT_DOUBLE_EQ(0.4, rect[0]);
    EXPECT_DOUBLE_EQ(76.0 / 1024, rect[1]);
}

TEST_F(LoopFileTest, MalformedFilesAreRefusedAndLeaveNoFiles)
{
    struct Case {
        const char* what;
        LoopBytes bytes;
    };
    std::vector<uint8_t> data = {1, 2, 3};
    // Builds just the start and header of one-window files by default; a case adds its own record
    // or leaves it out.
    auto v3 = [](uint32_t w, uint32_t h, uint32_t count = 1) {
        LoopBytes b;
        b.Start(3, true).Header(3, 2560, 0, count, w, h);
        return b;
    };
    const int32_t hugeRect[4] = {INT_MIN, 0, 100, 100};
    const int32_t backwards[4] = {500, 0, 100, 100};
    std::vector<Case> cases;
    // 10000 windows are within the count limit, but the file stops after its 30 header bytes, so
    // the count has to be weighed against the bytes that remain.
    cases.push_back({"count beyond the bytes", v3(1024, 768, 10000)});
    // The saved width and height are divisors for the pixel values, so zero can't be converted.
    cases.push_back({"saved width 0", v3(0, 768).Record(3, kRect, "t", "c", "s", {}, nullptr)});
    cases.push_back({"saved height 0", v3(1024, 0).Record(3, kRect, "t", "c", "s", {}, nullptr)});
    cases.push_back({"saved width absurd", v3(100000, 768).Record(3, kRect, "t", "c", "s", {}, nullptr)});
    cases.push_back({"no texts at all", v3(1024, 768).Record(3, kRect, nullptr, nullptr, nullptr, {}, nullptr)});
    // With a saved size of 1 x 1 a pixel equals a whole screen, so the left edge lies 2147483648
    // screens before zero.
    cases.push_back({"rectangle out of range", v3(1, 1).Record(3, hugeRect, "t", "c", "s", {}, nullptr)});
    cases.push_back({"rectangle backwards", v3(1024, 768).Record(3, backwards, "t", "c", "s", {}, nullptr)});
    LoopBytes longLoop;
    // A saved width of 1 turns the length into four billion screens; the number also exceeds a
    // signed 32-bit integer.
    longLoop.Start(3, true).Header(3, 4000000000u, 0, 1, 1, 1).Record(3, kRect, "t", "c", "s", {}, nullptr);
    cases.push_back({"length out of range", longLoop});
    LoopBytes bigImage = v3(1024, 768);
    // 0xA00001 is 10485761, one byte above 10 MiB. The image bytes are really written, so the file
    // does not run short of them.
    bigImage.I32(0).I32(0).I32(10).I32(10).U16(2).U16(2).U16(2).U16(0).U32(0xA00001).U32(2).U32(0x800);
    bigImage.Text("t").U32(0).U16(0).Raw(std::vector<uint8_t>(0xA00001).data(), 0xA00001).U32(0);
    cases.push_back({"image above 10 MiB", bigImage});
    LoopBytes imageBeyond = v3(1024, 768);
    // Seven bytes follow the fixed fields. The title takes two, which leaves five for an image
    // announced as 5000.
    imageBeyond.I32(0).I32(0).I32(10).I32(10).U16(2).U16(0).U16(0).U16(0).U32(5000).U32(2).U32(0x800).Text("t");
    imageBeyond.U16(0).U32(0);
    cases.push_back({"image beyond the end", imageBeyond});
    LoopBytes dataBeyond = v3(1024, 768).Record(3, kRect, "t", "c", "s", {}, &data);
    // The record ends in a four-byte data length and three data bytes. Those seven are cut off and
    // replaced by a length of 1000 before the same three bytes.
    dataBeyond = LoopBytes().Raw(dataBeyond.Bytes().data(), dataBeyond.Size() - 7).U32(1000).Raw(data.data(), 3);
    cases.push_back({"data beyond the end", dataBeyond});
    LoopBytes textBeyond = v3(1024, 768);
    // The title claims 60000 bytes, which its 16-bit length can express, but 100 follow.
    textBeyond.I32(0).I32(0).I32(10).I32(10).U16(60000).U16(0).U16(0).U16(0).U32(0).U32(2).U32(0x800);
    textBeyond.Raw(std::vector<uint8_t>(100, 'x').data(), 100);
    cases.push_back({"text beyond the end", textBeyond});
    // Every cut of a good file ends inside something the header or a record announced.
    LoopBytes good = GoodV3();
    // The loop starts with the empty file and stops one byte short of the whole one, which is
    // valid and read separately at the end.
    for (size_t cut = 0; cut < good.Size(); ++cut) {
        cases.push_back({"cut", LoopBytes().Raw(good.Bytes().data(), cut)});
    }
    for (const Case& c : cases) {
        std::string path = Put("bad.lp", c.bytes);
        // The size in the message tells which cut failed, since those cases share one label.
        EXPECT_FALSE(Read(path)) << c.what << " " << c.bytes.Size();
        // A file can fail after part of a record was handled, so the temporary folder must be
        // empty after every refusal.
        EXPECT_TRUE(ListFolder(temp).empty()) << c.what << " " << c.bytes.Size();
    }
    // Without this check the cuts would prove little: they could all fail because the uncut bytes
    // were bad themselves.
    EXPECT_TRUE(Read(Put("good.lp", good))) << "the uncut file reads";
}

TEST_F(LoopFileTest, OddButHarmlessRecordsReadSafely)
{
    // Starts as a real picture so that the signature and chunk layout are right; just the
    // announced size changes. Decoded at four bytes a pixel, that size would ask for 40000000000
    // bytes.
    std::vector<uint8_t> huge = MakePng(4, 4, 0, 0, 0);
    // The IHDR width and height (big-endian at 16 and 20) announce 100000 x 100000 pixels.
    for (int at : {16, 20}) {
        huge[at] = 0x00, huge[at + 1] = 0x01, huge[at + 2] = 0x86, huge[at + 3] = 0xA0;
    }
    LoopBytes b;
    b.Start(3, true).Header(3, 2560, 0, 4, 1024, 768);
    // A title whose stored bytes lack the NUL: the text ends inside its own length.
    b.I32(0).I32(0).I32(100).I32(100).U16(4).U16(2).U16(2).U16(0).U32(0).U32(2).U32(0x800);
    // Raw with 2 takes each literal's own NUL along, so class and state are well formed. The
    // title's stored length covers exactly ABCD, and the reader gives up the last byte for its
    // terminator: ABC.
    b.Text("ABCD").Raw("c", 2).Raw("s", 2).U32(0);
    // A picture that can't be decoded costs the window its thumbnail, not its place in the loop,
    // so all four records must still be counted.
    b.Record(3, kRect, "garbage picture", "c", "s", {1, 2, 3, 4, 5, 6, 7, 8}, nullptr);
    b.Record(3, kRect, "bomb picture", "c", "s", huge, nullptr);
    b.Record(3, kRect, "good picture", "c", "s", MakeJpeg(20, 10, 0, 0, 255), nullptr);
    Ref<IVeveModel> model = Read(Put("odd.lp", b));
    ASSERT_TRUE(model);
    ASSERT_EQ(4, model->GetCount());
    VeveCursor c;
    IVeveWindow* w = model->First(&c);
    EXPECT_EQ("ABC", Title(w));
    EXPECT_EQ(nullptr, w->GetThumbnail());
    w = model->Next(&c, false);
    EXPECT_EQ("garbage picture", Title(w));
    EXPECT_EQ(nullptr, w->GetThumbnail());
    w = model->Next(&c, false);
    EXPECT_EQ(nullptr, w->GetThumbnail()) << "announced dimensions are refused before decoding";
    w = model->Next(&c, false);
    // The last record also proves that the reader stayed in step: had it skipped the wrong number
    // of bytes for a bad picture, this one would not be found.
    ASSERT_NE(nullptr, w->GetThumbnail());
    EXPECT_EQ(20, w->GetThumbnail()->GetWidth());
    EXPECT_EQ(10, w->GetThumbnail()->GetHeight());
    // A record stores neither a capture time nor a window handle, so both read as zero.
    EXPECT_EQ(0u, w->GetThumbnailTime());
    EXPECT_EQ(nullptr, w->GetHwnd());
}

TEST_F(LoopFileTest, OlderVersionsReadTheirRecords)
{
    std::vector<uint8_t> data = {'p', 'a', 'c', 'k'};
    LoopBytes v0, v1, v2;
    // The three files differ in more than their version: a PNG, a JPEG and no picture, and a data
    // file for version 2, the first version with room for one. Position 512 becomes 0.5.
    v0.Start(0, false).Header(0, 3072, 512, 1).Record(0, kRect, "zero", "C0", "s0", MakePng(8, 6, 9, 9, 9), nullptr);
    v1.Start(1, false).Header(1, 3072, 0, 1).Record(1, kRect, "one", "C1", "s1", MakeJpeg(8, 6, 9, 9, 9), nullptr);
    v2.Start(2, false).Header(2, 3072, 0, 1).Record(2, kRect, "two", "C2", "s2", {}, &data);
    struct Case {
        const char* name;
        const LoopBytes& bytes;
        const char* title;
        bool thumbnail;
        bool dataFile;
    } cases[] = {{"v0.lp", v0, "zero", true, false}, {"v1.lp", v1, "one", true, false},
                 {"v2.lp", v2, "two", false, true}};
    for (const Case& c : cases) {
        Ref<IVeveModel> model = Read(Put(c.name, c.bytes));
        ASSERT_TRUE(model) << c.name;
        IVeveWindow* w = model->First(nullptr);
        EXPECT_EQ(c.title, Title(w)) << c.name;
        EXPECT_EQ(c.thumbnail, w->GetThumbnail() != nullptr) << c.name;
        char file[MAX_PATH] = "";
        EXPECT_EQ(c.dataFile ? 0 : -1, w->GetDataFile(file, sizeof file)) << c.name;
        if (c.dataFile) {
            EXPECT_EQ(data, ReadBytesFrom(file));
            // Found at index 0 means that the path begins with the temporary folder.
            EXPECT_EQ(0u, std::string(file).find(temp)) << file;
        }
        // The window pointer ends with its model, so everything about it has to be checked before
        // this.
        model.Reset();
        EXPECT_TRUE(ListFolder(temp).empty()) << "the data file goes with its entry";
    }
    // Reads the version 0 file once more from disk. The temporary Ref lasts to the end of the
    // statement, long enough for the position.
    EXPECT_DOUBLE_EQ(0.5, Read(folder + "\\v0.lp")->GetPosition());
}

class WrittenLoopTest : public LoopFileTest {
protected:
    // A null title, class or state is left unset rather than set to an empty text. The handles are
    // invented numbers, and the window returned belongs to the model.
    IVeveWindow* Add(IVeveModel* model, intptr_t hwnd, const double rect[4], const char* title, const char* cls,
                     const char* state)
    {
        IVeveWindow* w = model->AddWindow(reinterpret_cast<HWND>(hwnd));
        w->SetRect(rect);
        if (title) {
            w->SetTitle(title);
        }
        if (cls) {
            w->SetHandlerClass(cls);
        }
        if (state) {
            w->SetStateText(state);
        }
        return w;
    }
    Ref<IVideoSurface> Picture(int w, int h, COLORREF colour)
    {
        // Null when the host has no video device, so tests that need a picture assert the device
        // first.
        Ref<IVideoSurface> s(host->GetVideo() ? host->GetVideo()->CreateSurface(w, h, false, false, true) : nullptr);
        if (s) {
            s->ColorFill(nullptr, colour);
        }
        return s;
    }
};

TEST_F(WrittenLoopTest, RoundTripOnThisScreenAndAfterTheScreenChanged)
{
    ASSERT_NE(nullptr, host->GetVideo());
    Ref<IVeveModel> model(host->CreateVeveModel());
    model->SetLength(3.0);
    model->SetPosition(-0.75);
    // On 1024 x 768 these edges are whole pixels, such as 1.25 * 1024 = 1280 and 0.125 * 768 = 96,
    // so they can come back exactly.
    const double r1[4] = {0.5, 0.125, 1.0, 0.5}, r2[4] = {1.25, 0.0, 2.0, 1.0}, r3[4] = {2.0, 0.25, 2.5, 0.75};
    IVeveWindow* a = Add(model.Get(), 0x101, r1, "First", "MwTestWindowA", "state one");
    Add(model.Get(), 0x102, r2, "Second", "MwTestWindowB", "state two");
    Add(model.Get(), 0x103, r3, "Third", "MwTestWindowB", "state three");
    // From here on come three windows that the file must leave out: one without a class, one
    // flagged missing, and one whose state of 70000 characters exceeds a 16-bit length. The count
    // of 3 in the header depends on this.
    Add(model.Get(), 0x104, r3, "No class", nullptr, "s");
    IVeveWindow* missing = Add(model.Get(), 0x105, r3, "Missing", "MwTestWindowB", "s");
    missing->SetFlags(VeveWindowMissing);
    std::string longState(70000, 'x');
    Add(model.Get(), 0x106, r3, "Too long", "MwTestWindowB", longState.c_str());
    Ref<IVideoSurface> picture = Picture(64, 48, RGB(230, 40, 0));
    a->SetThumbnail(picture.Get());
    HDC sourceDc = picture->GetDC();
    // Takes the colour the surface really holds, which its pixel format may have changed from the
    // one asked for.
    const COLORREF colour = GetPixel(sourceDc, 32, 24);
    picture->ReleaseDC(sourceDc);
    std::string docs = folder + "\\docs.bin";
    std::vector<uint8_t> docBytes(10000);
    for (size_t i = 0; i < docBytes.size(); ++i) {
        // The step of 7 makes neighbouring bytes differ, so data shifted by a byte would not
        // compare equal.
        docBytes[i] = static_cast<uint8_t>(i * 7);
    }
    WriteBytesTo(docs, docBytes);
    a->SetDataFile(docs.c_str());

    std::string path = folder + "\\Work.old.lp";
    ASSERT_EQ(0, kit->store.WriteVeveFile(model.Get(), path.c_str()));
    // Saving also names the model after the file, and just the final extension is dropped.
    EXPECT_STREQ("Work.old", model->GetName());
    std::vector<uint8_t> bytes = ReadBytesFrom(path);
    ASSERT_GE(bytes.size(), 30u);
    // Little-endian throughout: 00 0C is 3072, and 00 FD FF FF is -768 in two's complement. The
    // version stands at offset 2, and the four zero bytes after the count precede the saved size.
    const uint8_t start[] = {'L', 'P', 3, 0, 0, 0, 0x00, 0x0C, 0, 0, 0x00, 0xFD, 0xFF, 0xFF, 3, 0, 0, 0,
                             0, 0, 0, 0, 0x00, 0x04, 0, 0, 0x00, 0x03, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(start, start + 30), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30))
        << "length 3072, position -768, 3 windows, saved on 1024 x 768";

    // The second pass reads on 1600 x 1200. The saved size does the converting, so the loop
    // coordinates must not change.
    for (int width : {1024, 1600}) {
        kit->env->width_ = width;
        kit->env->height_ = width * 3 / 4;
        Ref<IVeveModel> back = Read(path);
        ASSERT_TRUE(back) << width;
        EXPECT_STREQ("Work.old", back->GetName());
        EXPECT_DOUBLE_EQ(3.0, back->GetLength());
        EXPECT_DOUBLE_EQ(-0.75, back->GetPosition());
        // Stops here on a wrong count, since the loop below uses it as the bound of the three
        // expected entries.
        ASSERT_EQ(3, back->GetCount());
        const double* rects[3] = {r1, r2, r3};
        const char* titles[3] = {"First", "Second", "Third"};
        const char* states[3] = {"state one", "state two", "state three"};
        VeveCursor c;
        int i = 0;
        for (IVeveWindow* w = back->First(&c); w; w = back->Next(&c, false), ++i) {
            double rect[4];
            w->GetRect(rect);
            for (int k = 0; k < 4; ++k) {
                EXPECT_DOUBLE_EQ(rects[i][k], rect[k]) << width << " window " << i << " side " << k;
            }
            EXPECT_EQ(titles[i], Title(w));
            EXPECT_STREQ(states[i], w->GetStateText());
            EXPECT_EQ(i == 0 ? "MwTestWindowA" : "MwTestWindowB", Class(w));
        }
        IVeveWindow* first = back->First(nullptr);
        ASSERT_NE(nullptr, first->GetThumbnail());
        EXPECT_EQ(64, first->GetThumbnail()->GetWidth());
        EXPECT_EQ(48, first->GetThumbnail()->GetHeight());
        HDC dc = first->GetThumbnail()->GetDC();
        COLORREF pixel = GetPixel(dc, 32, 24);
        first->GetThumbnail()->ReleaseDC(dc);
        // The thumbnail is a JPEG of low quality: one plain colour comes back near itself.
        EXPECT_NEAR(GetRValue(colour), GetRValue(pixel), 24) << std::hex << colour << " " << pixel;
        EXPECT_NEAR(GetGValue(colour), GetGValue(pixel), 24) << std::hex << colour << " " << pixel;
        EXPECT_NEAR(GetBValue(colour), GetBValue(pixel), 24) << std::hex << colour << " " << pixel;
        char file[MAX_PATH] = "";
        ASSERT_EQ(0, first->GetDataFile(file, sizeof file));
        EXPECT_EQ(docBytes, ReadBytesFrom(file));
    }
}

TEST_F(WrittenLoopTest, SmallThumbnailsSurviveTheirEncoding)
{
    ASSERT_NE(nullptr, host->GetVideo());
    // JPEG codes blocks of 8 x 8 pixels, and no side here is a multiple of eight. The thumbnail
    // must return with its own size, not with that of the padded blocks.
    for (SIZE size : {SIZE{14, 14}, SIZE{100, 2}, SIZE{1, 1}}) {
        Ref<IVeveModel> model(host->CreateVeveModel());
        const double r[4] = {0, 0, 0.5, 0.5};
        Ref<IVideoSurface> picture = Picture(size.cx, size.cy, 0x0000FF00);
        Add(model.Get(), 0x201, r, "small", "c", "s")->SetThumbnail(picture.Get());
        std::string path = folder + "\\small.lp";
        ASSERT_EQ(0, kit->store.WriteVeveFile(model.Get(), path.c_str()));
        Ref<IVeveModel> back = Read(path);
        ASSERT_TRUE(back) << size.cx << "x" << size.cy;
        IVideoSurface* thumbnail = back->First(nullptr)->GetThumbnail();
        ASSERT_NE(nullptr, thumbnail) << size.cx << "x" << size.cy;
        EXPECT_EQ(size.cx, thumbnail->GetWidth());
        EXPECT_EQ(size.cy, thumbnail->GetHeight());
    }
}

TEST_F(WrittenLoopTest, LengthAndPositionInPixelsOfTheWritingScreen)
{
    Ref<IVeveModel> model(host->CreateVeveModel());
    model->SetLength(2.5);
    model->SetPosition(-0.75);
    std::string path = folder + "\\pixels.lp";
    ASSERT_EQ(0, kit->store.WriteVeveFile(model.Get(), path.c_str()));
    std::vector<uint8_t> b = ReadBytesFrom(path);
    // A model without windows is just the start and header: 2 bytes of mark, 4 of version and six
    // fields of 4 make 30.
    ASSERT_EQ(30u, b.size());
    // The top byte is widened to unsigned first, because shifting it by 24 as an int could reach
    // the sign bit.
    auto u32 = [&](size_t at) { return uint32_t(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; };
    EXPECT_EQ(2560u, u32(6));
    EXPECT_EQ(static_cast<uint32_t>(-768), u32(10));
    EXPECT_EQ(0u, u32(14));
    EXPECT_EQ(1024u, u32(22));
    EXPECT_EQ(768u, u32(26));
    VeveFileInfo info = {};
    // Over this new width 2560 would be 2.0, so the expected 2.5 shows which width was used.
    kit->env->width_ = 1280;
    ASSERT_EQ(0, kit->store.GetVeveFileInfo(path.c_str(), &info));
    EXPECT_DOUBLE_EQ(2.5, info.length) << "the saved width converts, whatever the screen";
    EXPECT_DOUBLE_EQ(-0.75, info.position);
    // The info pointer is optional; a null one just asks whether the file is valid.
    EXPECT_EQ(0, kit->store.GetVeveFileInfo(path.c_str(), nullptr));
}

// A window's loop rectangle is made from its screen pixels at the Veve's position of the moment; written back in
// pixels, each edge lands on the pixel it came from, so the window keeps its size wherever the Veve stood.
TEST_F(WrittenLoopTest, WindowEdgesComeBackOnTheirPixelsAtAnyPosition)
{
    const RECT screen = {150, 90, 650, 490};
    std::string path = folder + "\\edges.lp";
    for (SIZE size : {SIZE{1024, 768}, SIZE{1280, 1024}}) {
        kit->env->width_ = size.cx;
        kit->env->height_ = size.cy;
        const double cx = size.cx, cy = size.cy;
        // Gives up on a screen size after five wrong positions, which keeps a general failure from
        // filling the log.
        int wrong = 0;
        for (int step = 0; step < 400 && wrong < 5; ++step) {
            // Whole pixels and fractions of pixels, on both sides of the Veve's zero.
            const double position = -2.0 + (step % 2 ? step * 0.01372549 : step * (13 / cx));
            Ref<IVeveModel> model(host->CreateVeveModel());
            model->SetLength(5.0);
            const double left = screen.left / cx + position, top = screen.top / cy;
            // The right edge is the width added to the left edge, not a separate conversion, so
            // both carry the same fraction of a pixel. At step 0 and 1024 wide the edges are -1898
            // and -1398.
            const double rect[4] = {left, top, (screen.right - screen.left) / cx + left,
                                    (screen.bottom - screen.top) / cy + top};
            Add(model.Get(), 0x301, rect, "edges", "c", "s");
            ASSERT_EQ(0, kit->store.WriteVeveFile(model.Get(), path.c_str()));
            std::vector<uint8_t> b = ReadBytesFrom(path);
            // 30 bytes of start and header and the 16 of the first record's rectangle, which
            // begins at offset 30.
            ASSERT_GE(b.size(), 46u);
            auto i32 = [&](size_t at) {
                return static_cast<int32_t>(uint32_t(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 |
                                            uint32_t(b[at + 3]) << 24);
            };
            const int32_t l = i32(30), t = i32(34), r = i32(38), bottom = i32(42);
            // The size must be exact, 500 x 400, and so must the top, which the position does not
            // move. The left edge may be off by less than a pixel, as its true place can lie
            // between two.
            if (r - l != 500 || bottom - t != 400 || t != 90 || std::fabs(l - left * cx) >= 1) {
                ADD_FAILURE() << size.cx << " wide, at position " << position << ": " << l << ", " << t << ", " << r
                              << ", " << bottom;
                ++wrong;
            }
        }
    }
}

TEST_F(WrittenLoopTest, AWindowWhoseDataFileIsTooLargeIsSavedWithoutItsDocuments)
{
    // 16 bytes still pass and 17 do not, so the limit itself is allowed.
    kit->env->maxDataBytes = 16;
    const struct {
        const char* title;
        size_t bytes;
        bool kept;
    } cases[] = {{"at the limit", 16, true}, {"over the limit", 17, false}, {"far over it", 4096 * 3, false}};
    Ref<IVeveModel> model(host->CreateVeveModel());
    const double r[4] = {0, 0, 0.5, 0.5};
    int i = 0;
    for (const auto& c : cases) {
        IVeveWindow* w = Add(model.Get(), 0x300 + i, r, c.title, "c", "state");
        // The index rises here, after the handle above used it, so handle and data file share a
        // number.
        std::string data = folder + "\\data" + std::to_string(i++) + ".bin";
        WriteBytesTo(data, std::vector<uint8_t>(c.bytes, 'x'));
        w->SetDataFile(data.c_str());
    }
    std::string path = folder + "\\big.lp";
    ASSERT_EQ(0, kit->store.WriteVeveFile(model.Get(), path.c_str()));
    Ref<IVeveModel> back = Read(path);
    ASSERT_TRUE(back) << "the file reads back whole";
    VeveCursor cursor;
    IVeveWindow* w = back->First(&cursor);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(c.title, Title(w));
        char data[MAX_PATH] = "";
        // A window without documents may answer with a failure or with an empty path; both count
        // as having none.
        const bool has = w->GetDataFile(data, sizeof data) == 0 && data[0];
        EXPECT_EQ(c.kept, has);
        if (has) {
            EXPECT_EQ(c.bytes, ReadBytesFrom(data).size());
        }
        w = back->Next(&cursor, false);
    }
    // One note for each of the two windows that lost their documents, in the order of the model.
    // The count is asserted first because the next line takes the first note.
    ASSERT_EQ(2u, kit->env->notes.size());
    EXPECT_NE(std::string::npos, kit->env->notes[0].find("'over the limit' are too large")) << kit->env->notes[0];
}

TEST_F(WrittenLoopTest, AFailedSaveLeavesThePreviousLoop)
{
    Ref<IVeveModel> model(host->CreateVeveModel());
    const double r[4] = {0, 0, 0.5, 0.5};
    for (int i = 0; i < 5; ++i) {
        Add(model.Get(), 0x300 + i, r, "window", "c", "some state text");
    }
    std::string path = folder + "\\keep.lp";
    std::vector<uint8_t> previous = {'o', 'l', 'd', ' ', 'l', 'o', 'o', 'p'};
    // By the layout of the records, the limits fall at the first byte, inside the header, right
    // after it, and within the first and second records.
    for (int64_t failAt : {0, 10, 30, 60, 150}) {
        WriteBytesTo(path, previous);
        // The count runs on across saves, so without this reset a later round would fail at once
        // instead of at its own limit.
        kit->env->written = 0;
        kit->env->failAfterBytes = failAt;
        EXPECT_EQ(-1, kit->store.WriteVeveFile(model.Get(), path.c_str())) << failAt;
        EXPECT_EQ(previous, ReadBytesFrom(path)) << failAt;
        // The listing also shows that no partly written file stays beside the old one.
        EXPECT_EQ(std::vector<std::string>({"keep.lp", "temp"}), ListFolder(folder)) << failAt;
    }
    kit->env->failAfterBytes = -1;
    EXPECT_EQ(-1, kit->store.WriteVeveFile(nullptr, path.c_str()));
    EXPECT_EQ(previous, ReadBytesFrom(path)) << "a null model touches nothing";
    // A folder that doesn't exist makes the save fail; it is not created on the way.
    EXPECT_EQ(-1, kit->store.WriteVeveFile(model.Get(), (folder + "\\no such folder\\x.lp").c_str()));
    // The same model and path now succeed, so the failures above came from the write limit and
    // left the model fit to save.
    EXPECT_EQ(0, kit->store.WriteVeveFile(model.Get(), path.c_str()));
    Ref<IVeveModel> back = Read(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(5, back->GetCount());
}

TEST(VeveNameFromPath, TheWholeFileNameWithoutItsLoopExtension)
{
    // Both kinds of slash end the folder part. The extension goes in either case and just once, so
    // x.lp.lp keeps its first one, while other endings such as .c stay. A path that ends in a
    // slash has an empty name.
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {{"C:\\Loops\\Work.old.lp", "Work.old"}, {"C:\\Loops\\Trip v1.2.lp", "Trip v1.2"},
                 {"C:\\Loops\\Trip v1.LP", "Trip v1"}, {"Plain", "Plain"}, {"a/b.c", "b.c"},
                 {"C:\\x/y\\z.lp", "z"}, {".lp", ""}, {"C:\\dir\\", ""}, {"x.lp.lp", "x.lp"}};
    for (const Case& c : cases) {
        char name[MAX_PATH];
        VeveNameFromPath(c.path, name, sizeof name);
        EXPECT_STREQ(c.name, name) << c.path;
    }
    std::string longName(150, 'n');
    char name[MAX_PATH];
    VeveNameFromPath((longName + ".lp").c_str(), name, sizeof name);
    EXPECT_EQ(longName, name) << "a long name is kept whole";
    char small[8];
    VeveNameFromPath(longName.c_str(), small, sizeof small);
    // Seven characters and the NUL fill the buffer of eight.
    EXPECT_EQ(7u, strlen(small)) << "cut only to the caller's buffer";
}

}  // namespace
