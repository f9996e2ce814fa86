/*
 * Checks the platform's test seams and the file and dialog helpers built on them. A fault is armed
 * with a count and taken one at a time by the code that consults it. An atomic write that fails
 * partway leaves the old file and no temporary behind, and concurrent writers each use their own
 * temporary. The message-box recorder answers without showing anything. Fault state and recorded
 * boxes are process-wide, so tests clear them first.
 */
#include <filesystem>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "platform/fault_seam.h"
#include "platform/message_box.h"
#include "tests/support/temp_dir.h"

TEST(FaultSeam, ArmedFaultFiresOnceThenClears)
{
    platform::clear_faults();
    EXPECT_FALSE(platform::take_fault(platform::Fault::FileOpen));
    // Armed with a count of 2, FileOpen fires on exactly the next two takes, and the third take
    // below finds the count spent.
    platform::fail_next(platform::Fault::FileOpen, 2);
    // Arming one kind of fault leaves other kinds untouched.
    EXPECT_FALSE(platform::take_fault(platform::Fault::ThreadCreate));
    EXPECT_TRUE(platform::take_fault(platform::Fault::FileOpen));
    EXPECT_TRUE(platform::take_fault(platform::Fault::FileOpen));
    EXPECT_FALSE(platform::take_fault(platform::Fault::FileOpen));
    platform::fail_next(platform::Fault::WindowCreate);
    // Clearing drops a fault that was armed but never taken.
    platform::clear_faults();
    EXPECT_FALSE(platform::take_fault(platform::Fault::WindowCreate));
}

TEST(AtomicFile, InterruptedWriteKeepsTheOldFile)
{
    const auto dir = torvane_test::make_temp_dir("atomic");
    const std::string path = (dir / "f.bin").string();
    std::string error;
    ASSERT_TRUE(platform::write_file_atomic(path, std::vector<std::uint8_t>{1, 2, 3}, &error)) << error;

    // The write is handed this fault as the one it consults, so arming it makes the write fail
    // with no real file system error.
    const platform::Fault fault = platform::Fault::RegistryWrite;
    platform::fail_next(fault);
    EXPECT_FALSE(platform::write_file_atomic(path, std::vector<std::uint8_t>{9, 9}, &error, &fault));
    EXPECT_FALSE(error.empty());

    std::vector<std::uint8_t> back;
    ASSERT_TRUE(platform::read_file_whole(path, back, &error));
    EXPECT_EQ(back, (std::vector<std::uint8_t>{1, 2, 3}));
    // Only the target may remain; a temporary left by the failed write would show up here.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "f.bin") << "left behind";
}

// Two writers of one file (two games sharing a data folder) each write their
// own temporary file: neither's rename fails for the other's, and the file
// holds one of the two whole.
TEST(AtomicFile, TwoWritersOfOneFileEachKeepTheirOwnTemporaryFile)
{
    const auto dir = torvane_test::make_temp_dir("atomic");
    const std::string path = (dir / "f.bin").string();
    std::string first_name, second_name;
    const int first = platform::create_temporary_beside(path, first_name, 0644);
    const int second = platform::create_temporary_beside(path, second_name, 0644);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first_name, second_name);
    // An rfind at position 0 is a prefix test: the temporary is named path plus "." and more, so
    // it sits in the target's folder.
    EXPECT_EQ(first_name.rfind(path + ".", 0), 0u);
    EXPECT_EQ(first_name.substr(first_name.size() - 4), ".tmp");
    ::close(first);
    ::close(second);
    // Closing a descriptor does not remove its file, so the probe temporaries are removed before
    // the race below.
    std::filesystem::remove(first_name);
    std::filesystem::remove(second_name);

    // The two contents are large and distinct, so a file mixed from both writers or cut short
    // could equal neither.
    const std::vector<std::uint8_t> a(100000, 1), b(100000, 2);
    std::string error_a, error_b;
    bool ok_a = true, ok_b = true;
    std::thread writer([&] {
        // The write comes before the &&, so it runs every round, and ok_a stays false after any
        // one failure.
        for (int i = 0; i < 20; ++i)
            ok_a = platform::write_file_atomic(path, a, &error_a) && ok_a;
    });
    for (int i = 0; i < 20; ++i)
        ok_b = platform::write_file_atomic(path, b, &error_b) && ok_b;
    writer.join();
    EXPECT_TRUE(ok_a) << error_a;
    EXPECT_TRUE(ok_b) << error_b;
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(platform::read_file_whole(path, back));
    EXPECT_TRUE(back == a || back == b);
}

TEST(AtomicFile, ReportsAFolderThatDoesNotExist)
{
    std::string error;
    const auto dir = torvane_test::make_temp_dir("atomic");
    // The write does not make the missing folder, and its error names the create that failed.
    EXPECT_FALSE(platform::write_file_atomic((dir / "no" / "f.bin").string(), "x", 1, &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);
    std::vector<std::uint8_t> back;
    EXPECT_FALSE(platform::read_file_whole((dir / "none").string(), back, &error));
}

TEST(MessageBox, RecorderKeepsEveryBoxAndAnswersAtOnce)
{
    platform::clear_recorded_message_boxes();
    // The recorder answers at once, IDOK for an icon-only box and IDYES for a yes/no box, so no
    // run waits for a click.
    EXPECT_EQ(platform::message_box("Can't access version information", "Error", platform::MB_ICONHAND),
              platform::IDOK);
    EXPECT_EQ(platform::message_box("Quit?", "Torvane", platform::MB_YESNO), platform::IDYES);
    const auto boxes = platform::recorded_message_boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Can't access version information");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].style, 16u);
    EXPECT_EQ(boxes[1].style, platform::MB_YESNO);
}
