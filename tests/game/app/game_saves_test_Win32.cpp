// HiddenObjects.exe under Wine on the sample data with damaged saves, save folders that take no
// writes and a scene script with faults: what the log and the boxes say, the exit code and the
// files left. One program run per row, several damaged files in a run where one run shows them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QualtroUtils/UtilsFile.h"
#include "tests/game/support/FaultySceneData.h"
#include "tests/game/support/GameProgram_Win32.h"
#include "tests/game/support/ProfileBytes.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tools/packtools/PackTools.h"

namespace {

namespace fs = std::filesystem;

const char* const kOptionsFile = "HiddenObjects.v3.options.sav";

std::string SlotFile(int slot)
{
    return "HiddenObjects.v3.profile_full_" + std::to_string(slot) + ".sav";
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::u8path(path), ec);
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    ASSERT_TRUE(WriteWholeFile(path, bytes.data(), bytes.size())) << path;
}

// A run of the program on the sample data in root: it starts, shows the scene, is closed.
struct SavesRun {
    std::string root, saves, log, box;
    DWORD exitCode = 0;

    explicit SavesRun(const std::string& name)
    {
        root = std::string(QUALTRO_BINARY_DIR) + "/tests/game/app/" + name;
        saves = root + "/appdata/Zoveze Raravud HiddenObjects";
        log = root + "/HiddenObjects.log";
        box = root + "/box.txt";
    }
    bool Prepare(const std::string& sourceDir = "")
    {
        std::string error;
        if (!BuildSampleData(root, sourceDir, &error))
            return false;
        return ClearSaves();
    }
    bool ClearSaves()
    {
        std::error_code ec;
        fs::remove_all(fs::u8path(root + "/appdata"), ec);
        if (ec) {
            // A run stopped in the middle can leave its small disk mounted over the saves.
            // The command may not have ended when it returns.
            RunUnixCommand("/bin/umount \"" + saves + "\"");
            for (int t = 0; t < 50 && ec; t++, Sleep(100)) {
                ec.clear();
                fs::remove_all(fs::u8path(root + "/appdata"), ec);
            }
        }
        return !ec && fs::create_directories(fs::u8path(saves), ec);
    }
    std::string Saved(const std::string& file) const { return ReadText(saves + "/" + file); }
    // Starts the program, waits for the scene, then posts close and waits for the end.
    void PlayAndClose()
    {
        for (const std::string& file : {log, box, root + "/scene.png"})
            QFileDeleteA(file.c_str());
        Program program;
        ASSERT_TRUE(program.Start(root, box, root + "/scene.png", nullptr, "object scene"));
        ASSERT_TRUE(program.PlayFromTitle()) << ReadText(program.timesLog);
        ASSERT_TRUE(WaitFor(log, "scene.png\"", 90000)) << ReadText(log);
        HWND window = nullptr;
        for (int t = 0; t < 100 && !window; t++, Sleep(100))
            window = FindWindowW(L"VORTANE_HO_v3", nullptr);
        ASSERT_NE(nullptr, window);
        Sleep(300);  // frames run
        EXPECT_EQ((DWORD)STILL_ACTIVE, program.Wait(0));
        PostMessageW(window, WM_CLOSE, 0, 0);
        exitCode = program.Wait(30000);
    }
};

// The warning boxes of a run: each is its caption line, then its text.
int Boxes(const std::string& boxLog)
{
    return Count(boxLog, "Warning");
}

// A small file system mounted over a folder while it lives (Wine starts the Unix tools; their
// exit codes do not come back, so a file of the folder that the mount hides tells).
struct SmallDisk {
    std::string folder;
    bool mounted = false;
    explicit SmallDisk(const std::string& at) : folder(at)
    {
        const std::string marker = folder + "/.before-mount";
        WriteWholeFile(marker, "x", 1);
        RunUnixCommand("/bin/mount -t tmpfs -o size=256k tmpfs \"" + folder + "\"");
        for (int t = 0; t < 50 && !mounted; t++, Sleep(100))
            mounted = !Exists(marker);
    }
    ~SmallDisk()
    {
        if (!mounted)
            return;
        const std::string marker = folder + "/.before-mount";
        RunUnixCommand("/bin/umount \"" + folder + "\"");
        for (int t = 0; t < 50 && !Exists(marker); t++)
            Sleep(100);
        QFileDeleteA(marker.c_str());
    }
    // Fills what is left of it.
    void Fill() const
    {
        FILE* f = QFileOpenA((folder + "/filler").c_str(), "wb");
        if (!f)
            return;
        std::vector<char> block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
};

}  // namespace

TEST(GameSaves, DamagedSavesAndFoldersThatTakeNoWritesAreToldAndTheGameGoesOn)
{
    SavesRun run("program_saves");
    ASSERT_TRUE(run.Prepare());

    // A new player: the options and the first profile are written at the end.
    ASSERT_NO_FATAL_FAILURE(run.PlayAndClose());
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("", ReadText(run.box));
    const std::string good = run.Saved(SlotFile(0)), options = run.Saved(kOptionsFile);
    ASSERT_GT(good.size(), 200u);
    ASSERT_NE(std::string::npos, options.find("ENABLE_FULLSCREEN = 0"));

    // The next start reads that game back: nothing is refused or told.
    ASSERT_NO_FATAL_FAILURE(run.PlayAndClose());
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("", ReadText(run.box));
    EXPECT_EQ(std::string::npos, ReadText(run.log).find("Profile refused")) << ReadText(run.log);
    EXPECT_FALSE(Exists(run.saves + "/" + SlotFile(0) + ".refused.1"));

    // Damaged profiles, one in each slot: each is refused with its check, kept as a copy, and the
    // player is told once; the first slot's new game is saved at the end.
    std::string flipped = good;
    flipped[(size_t)FindTopChunk(good, 10003) + 12] ^= 0x40;
    std::string otherVersion = good;
    PutChunkWord(otherVersion, 10001, 0, 201);
    const struct {
        const char* what;
        std::string slots[3];  // empty: a folder at the slot's path
        const char* checks[3];
        bool damagedOptions;
    } runs[] = {
        {"cut profiles",
         {good.substr(0, 10), good.substr(0, good.size() / 2), good.substr(0, good.size() - 1)},
         {"the chunk tree is broken", "the chunk tree is broken", "the chunk tree is broken"},
         false},
        {"a flipped byte, another version, a folder and damaged options",
         {flipped, otherVersion, ""},
         {"the chunk tree is broken", "the version word is not 200", nullptr},
         true},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(run.ClearSaves());
        const std::string damagedOptions = "\xEF\xBB\xBFnothing to read here\n";
        WriteBytes(run.saves + "/" + kOptionsFile, r.damagedOptions ? damagedOptions : options);
        for (int n = 1; n <= 3; n++) {
            if (r.slots[n - 1].empty())
                fs::create_directories(fs::u8path(run.saves + "/" + SlotFile(n - 1)));
            else
                WriteBytes(run.saves + "/" + SlotFile(n - 1), r.slots[n - 1]);
        }
        ASSERT_NO_FATAL_FAILURE(run.PlayAndClose());
        EXPECT_EQ(0u, run.exitCode);
        const std::string text = ReadText(run.log), boxes = ReadText(run.box);
        for (int n = 1; n <= 3; n++) {
            SCOPED_TRACE(n);
            const std::string file = SlotFile(n - 1), copy = run.saves + "/" + file + ".refused.1";
            if (!r.checks[n - 1]) {
                EXPECT_NE(std::string::npos, text.find("Profile unreadable: \"")) << text;
                EXPECT_TRUE(fs::is_directory(fs::u8path(run.saves + "/" + file)));
                continue;
            }
            EXPECT_NE(std::string::npos, text.find(file + "\" (" + r.checks[n - 1] + "); kept as \"")) << text;
            EXPECT_EQ(r.slots[n - 1], ReadText(copy));
            // The first slot holds the new game saved at the end; the others stay empty.
            EXPECT_EQ(n == 1, Exists(run.saves + "/" + file));
        }
        EXPECT_EQ(1, Count(boxes, "The saved game could not be read")) << boxes;
        EXPECT_EQ(1, Boxes(boxes)) << boxes;
        if (r.damagedOptions) {
            EXPECT_NE(std::string::npos, text.find(std::string(kOptionsFile) + "\" (no option in it); kept as \""))
                << text;
            EXPECT_EQ(damagedOptions, ReadText(run.saves + "/" + kOptionsFile + ".refused.1"));
            EXPECT_NE(std::string::npos, run.Saved(kOptionsFile).find("OPTIONS_VERSION = 20"));
        }
        EXPECT_EQ(std::string::npos, text.find("Save failed")) << text;
    }

    // Folders that take no writes: the saves at the end fail, are logged with the path and the
    // system's reason and told once each; the files before stay whole and no temporary is left.
    const struct {
        const char* what;
        bool full;           // else read-only
        const char* step;    // how each failure line goes on after the path
        const char* reason;  // the system's error, at the end of each line
    } folders[] = {{"a read-only folder", false, "\" (open: ", "(error 5))"},
                   {"a full disk", true, "\" (", "(error 112))"}};
    for (const auto& f : folders) {
        SCOPED_TRACE(f.what);
        ASSERT_TRUE(run.ClearSaves());
        WriteBytes(run.saves + "/" + kOptionsFile, options);
        WriteBytes(run.saves + "/" + SlotFile(0), good);
        const bool full = f.full;
        std::unique_ptr<SmallDisk> disk;
        std::unique_ptr<CReadOnlyFolder> lock;
        if (full) {
            // The files go onto a small disk mounted over the folder, then it is filled.
            disk.reset(new SmallDisk(run.saves));
            if (!disk->mounted) {
                std::printf("no small disk can be mounted here: the full-disk row is left out\n");
                continue;
            }
            WriteBytes(run.saves + "/" + kOptionsFile, options);
            WriteBytes(run.saves + "/" + SlotFile(0), good);
            disk->Fill();
        } else {
            lock.reset(new CReadOnlyFolder(run.saves));
            if (!lock->IsLocked()) {
                std::printf("no read-only folder can be made here: the row is left out\n");
                continue;
            }
        }
        ASSERT_NO_FATAL_FAILURE(run.PlayAndClose());
        EXPECT_EQ(0u, run.exitCode);
        const std::string text = ReadText(run.log), boxes = ReadText(run.box);
        EXPECT_EQ(2, Count(text, f.reason)) << text;
        for (const std::string& file : {std::string(kOptionsFile), SlotFile(0)}) {
            EXPECT_NE(std::string::npos, text.find(file + f.step)) << text;
            EXPECT_FALSE(Exists(run.saves + "/" + file + ".tmp"));
        }
        EXPECT_NE(std::string::npos, boxes.find("Your options could not be saved")) << boxes;
        EXPECT_NE(std::string::npos, boxes.find("Your progress could not be saved")) << boxes;
        EXPECT_EQ(2, Boxes(boxes)) << boxes;
        EXPECT_EQ(good, run.Saved(SlotFile(0)));
        EXPECT_EQ(options, run.Saved(kOptionsFile));
    }
}

// The scene script's faults in the real program: each is logged once with the script, the
// function and the line, and the game goes on to its scene and ends cleanly.
TEST(GameSaves, AnEndlessLoopAMissingFunctionAndADivisionByZeroAreLoggedAndTheGameGoesOn)
{
    SavesRun run("program_faulty_scene");
    FaultySceneLines at;
    std::string error;
    ASSERT_TRUE(BuildFaultySceneData(run.root, &at, &error)) << error;
    ASSERT_TRUE(run.ClearSaves());
    for (const std::string& file : {run.log, run.box, run.root + "/scene.png", run.root + "/clicked.png"})
        QFileDeleteA(file.c_str());
    Program program;
    ASSERT_TRUE(program.Start(run.root, run.box, run.root + "/scene.png|" + run.root + "/clicked.png", nullptr,
                              "object scene|release 3"));
    ASSERT_TRUE(program.PlayFromTitle()) << ReadText(program.timesLog);
    ASSERT_TRUE(WaitFor(run.log, "scene.png\"", 90000)) << ReadText(run.log);
    HWND window = FindWindowW(L"VORTANE_HO_v3", nullptr);
    ASSERT_NE(nullptr, window);
    // Two clicks on the book: OnItemFound fails twice, and is logged once.
    Picture scene;
    ASSERT_TRUE(ReadPng(run.root + "/scene.png", &scene));
    const Blob book = FindColour(scene, SceneElement("book").color, 12);
    ASSERT_GT(book.count, 400u);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    LPARAM where = MAKELPARAM((int)(book.x * client.right / scene.width), (int)(book.y * client.bottom / scene.height));
    for (int click = 0; click < 2; click++) {
        PostMessageW(window, WM_MOUSEMOVE, 0, where);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, where);
        PostMessageW(window, WM_LBUTTONUP, 0, where);
        Sleep(300);
    }
    ASSERT_TRUE(WaitFor(run.log, "clicked.png\"", 30000)) << ReadText(run.log);
    EXPECT_EQ((DWORD)STILL_ACTIVE, program.Wait(0));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, program.Wait(30000));

    const std::string text = ReadText(run.log);
    const std::string script = "(\"" + FaultySceneScriptName() + "\" : line=";
    EXPECT_EQ(1, Count(text, "# Script error! the call ran past 50000000 instructions in \"OnStart\" " + script +
                                 std::to_string(at.loop) + ") in the call of \"OnStart\""))
        << text;
    EXPECT_EQ(1, Count(text, "# Script error! the specified function is missing: \"undefinedFunction\" " + script +
                                 std::to_string(at.missing) + ") in the call of \"OnRun\""))
        << text;
    // The click function that calls OnItemFound names the call.
    EXPECT_EQ(1, Count(text, script + std::to_string(at.division) + ") in the call of \"OnItemClicked\"")) << text;
    EXPECT_EQ(1, Count(text, "# Script error! setItemsHide: unrecognized group \"no_such_group\" " + script +
                                 std::to_string(at.group) + ")"))
        << text;
    EXPECT_NE(std::string::npos, text.find("\n# ENDED.")) << text;
    EXPECT_EQ("", ReadText(run.box));
}
