// The program the desktop associates with a document, found through a
// stand-in xdg-mime and desktop files made in a temporary folder.
#include "common/memorystream.h"
#include "platform/association.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

TEST(Files, AssociatedProgramThroughXdgMime)
{
    TTempFolder tmp;
    // A stand-in xdg-mime that answers like the real one, and a desktop file
    // in a vendor subfolder whose Exec line quotes a path with a blank.
    ASSERT_EQ(mkdir(tmp.file("bin").c_str(), 0700), 0);
    ASSERT_TRUE(writewholefile(tmp.file("bin/xdg-mime"),
        "#!/bin/sh\n"
        "case \"$2\" in\n"
        "  filetype) case \"$3\" in *.tap) echo application/x-spectrum-tap;; *) exit 1;; esac;;\n"
        "  default) [ \"$3\" = application/x-spectrum-tap ] && echo vendor-emulator.desktop;;\n"
        "esac\n"));
    ASSERT_EQ(chmod(tmp.file("bin/xdg-mime").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(tmp.file("My Emu").c_str(), 0700), 0);
    ASSERT_TRUE(writewholefile(tmp.file("My Emu/emu"), "#!/bin/sh\n"));
    ASSERT_EQ(chmod(tmp.file("My Emu/emu").c_str(), 0755), 0);
    for (const char* d : {"data", "data/applications", "data/applications/vendor", "games"})
        ASSERT_EQ(mkdir(tmp.file(d).c_str(), 0700), 0);
    ASSERT_TRUE(writewholefile(tmp.file("data/applications/vendor/emulator.desktop"),
        "[Desktop Entry]\nName=Emu\nType=Application\nExec=\"" + tmp.file("My Emu/emu") + "\" --tape %f\n"
        "[Desktop Action other]\nExec=/bin/false\n"));
    ASSERT_TRUE(writewholefile(tmp.file("games/x.tap"), "tape"));
    ASSERT_TRUE(writewholefile(tmp.file("games/x.txt"), "text"));

    std::string path = std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    TScopedEnvironment p("PATH", (tmp.file("bin") + ":" + path).c_str());
    TScopedEnvironment h("XDG_DATA_HOME", tmp.file("data").c_str());

    std::string program = "stale";
    EXPECT_TRUE(findassociatedprogram(tmp.file("games/x.tap"), "", program));
    EXPECT_EQ(program, tmp.file("My Emu/emu"));
    program = "stale";
    EXPECT_TRUE(findassociatedprogram("x.tap", tmp.file("games") + "///", program));  // trailing "/" taken off
    EXPECT_EQ(program, tmp.file("My Emu/emu"));
    program = "stale";
    EXPECT_FALSE(findassociatedprogram("x.txt", tmp.file("games"), program));  // no type known
    EXPECT_EQ(program, "");
    EXPECT_FALSE(findassociatedprogram("missing.tap", tmp.file("games"), program));
    EXPECT_FALSE(findassociatedprogram("", tmp.file("games"), program));

    // Without xdg-mime there is no association.
    TScopedEnvironment nopath("PATH", tmp.file("data").c_str());
    EXPECT_FALSE(findassociatedprogram(tmp.file("games/x.tap"), "", program));
    EXPECT_EQ(program, "");
}
