#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "archive/favorites.h"
#include "archive/forum_files.h"
#include "archive/message_text.h"
#include "archive/topic_list.h"
#include "archive/topic_record.h"
#include "archive_fixture.h"

namespace mirt {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

// A viewer text as the viewer holds it: CR LF lines, header lines 3 to 5.
std::string ViewerText(const std::string& subject, const std::string& author, const std::string& body) {
    return "Link:    http://forum/t?1\r\n\r\nSubject: " + subject + "\r\nAuthor:  " + author +
           "\r\nDate:    March 05, 2002 03:45 PM\r\n\r\n" + body + "\r\n";
}

const std::string kShown = "s\ta\td\t0\t1\t10\t2";  // a selected record of forum 2

class Favorites : public ::testing::Test {
protected:
    std::string Index() const { return ReadWholeFile(ArchiveFilePath(dir_.path(), "Forum4.idx")); }
    std::string Store() const { return ReadWholeFile(ArchiveFilePath(dir_.path(), "Forum4.dat")); }
    TopicList List() const {
        TopicList list;
        LoadTopicIndex(dir_.path(), 4, list);
        return list;
    }
    std::string Shown(size_t i) const {
        std::string text;
        EXPECT_EQ(LoadTopicText(dir_.path(), List()[i], text), TopicTextResult::kShown);
        return text;
    }
    TempFolder dir_;
};

TEST_F(Favorites, AddAppendsARecordAndTheTextWithoutCr) {
    std::string first = ViewerText("First topic", "amy, member", "hello\r\n" + replyBanner + "\r\nreply");
    ASSERT_TRUE(AddFavorite(dir_.path(), first, kShown));
    EXPECT_TRUE(FileExists(dir_ / "Forum4.idx"));
    EXPECT_TRUE(FileExists(dir_ / "Forum4.dat"));
    std::string stored = first;
    stored.erase(std::remove(stored.begin(), stored.end(), '\r'), stored.end());
    EXPECT_EQ(Store(), stored);
    EXPECT_EQ(Index(), "First topic\tamy\tMarch 05, 2002 03:45 PM\t0\t1\t" + std::to_string(stored.size()) + "\r\n");

    // The same topic again is a second favorite; no row selected works as well.
    ASSERT_TRUE(AddFavorite(dir_.path(), first, kShown));
    ASSERT_TRUE(AddFavorite(dir_.path(), ViewerText("Third", "bo", "x"), ""));
    TopicList list = List();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(FieldOf(list[1], 4), "1");
    EXPECT_EQ(RecordPosition(list[1]), static_cast<int64_t>(stored.size()) + 1);
    EXPECT_EQ(FieldOf(list[2], 2), "b");  // no comma: the last character goes
    // Shown again, a favorite has its banners and counts them as replies.
    EXPECT_EQ(Shown(0), first);
    EXPECT_EQ(CountReplies(Shown(1)), 1);
}

TEST_F(Favorites, AddDoesNothingForAnEmptyViewerOrAShownFavorite) {
    EXPECT_FALSE(AddFavorite(dir_.path(), "", kShown));
    EXPECT_FALSE(AddFavorite(dir_.path(), "text", "s\ta\td\t0\t1\t4\t4"));
    EXPECT_FALSE(FileExists(dir_ / "Forum4.idx"));
    EXPECT_FALSE(FileExists(dir_ / "Forum4.dat"));
}

TEST_F(Favorites, HeaderFieldsFromShortOrOddLines) {
    ASSERT_TRUE(AddFavorite(dir_.path(), "one line only", kShown));
    ASSERT_TRUE(AddFavorite(dir_.path(), "1\n2\nSubject: a\tb\nshort\n123456789", kShown));
    TopicList list = List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].substr(0, 6), "\t\t\t0\t1");
    // A TAB in the subject would shift the fields; it is kept as a blank.
    EXPECT_EQ(FieldOf(list[1], 1), "a b");
    EXPECT_EQ(FieldOf(list[1], 2), "");
    EXPECT_EQ(FieldOf(list[1], 3), "");
    EXPECT_EQ(RecordPosition(list[1]), 14);
    EXPECT_EQ(Shown(1), "1\r\n2\r\nSubject: a\tb\r\nshort\r\n123456789\r\n");
}

TEST_F(Favorites, ExistingFilesAreFoundWhateverTheirCase) {
    WriteBytes(dir_ / "FORUM4.IDX", "Old\tx\td\t0\t1\t3\r\n");
    WriteBytes(dir_ / "FORUM4.DAT", "old");
    ASSERT_TRUE(AddFavorite(dir_.path(), ViewerText("New", "y,", "z"), kShown));
    EXPECT_FALSE(FileExists(dir_ / "Forum4.idx"));
    TopicList list = List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].substr(0, 10), "New\ty\tMarc");
    EXPECT_EQ(RecordPosition(list[1]), 4);
    ASSERT_TRUE(DeleteFavorite(dir_.path(), 0));
    EXPECT_EQ(ReadWholeFile(dir_ / "FORUM4.IDX").substr(0, 6), "New\ty\t");
    EXPECT_TRUE(CanDeleteFavorite(dir_.path(), "text", "New\ty\td\t0\t1\t1\t4"));
    EXPECT_FALSE(CanDeleteFavorite(dir_.path(), "", "New\ty\td\t0\t1\t1\t4"));
    EXPECT_FALSE(CanDeleteFavorite(dir_.path(), "text", kShown));
}

TEST_F(Favorites, DeleteRenumbersAndPacks) {
    for (const char* s : {"zero", "one", "two"}) ASSERT_TRUE(AddFavorite(dir_.path(), ViewerText(s, "a,", s), kShown));
    std::string one = Shown(1), two = Shown(2);
    ASSERT_TRUE(DeleteFavorite(dir_.path(), 0));
    TopicList list = List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(FieldOf(list[0], 1), "one");
    EXPECT_EQ(FieldOf(list[0], 4), "0");
    EXPECT_EQ(FieldOf(list[1], 4), "1");
    EXPECT_EQ(RecordPosition(list[0]), 1);
    EXPECT_EQ(RecordPosition(list[1]), RecordLength(list[0]) + 1);
    EXPECT_EQ(static_cast<int64_t>(Store().size()), RecordLength(list[0]) + RecordLength(list[1]));
    EXPECT_EQ(Shown(0), one);
    EXPECT_EQ(Shown(1), two);
    EXPECT_EQ(Index().substr(Index().size() - 2), "\r\n");

    // The only favorite left: both files go.
    ASSERT_TRUE(DeleteFavorite(dir_.path(), 1));
    ASSERT_TRUE(DeleteFavorite(dir_.path(), 0));
    EXPECT_FALSE(FileExists(dir_ / "Forum4.idx"));
    EXPECT_FALSE(FileExists(dir_ / "Forum4.dat"));
    EXPECT_FALSE(DeleteFavorite(dir_.path(), 0));
}

TEST_F(Favorites, DeleteGoesByFieldFourAndKeepsOnlyBytesThatExist) {
    // Numbers that went wrong (5, 5, 9) and a length past the end of the store.
    WriteBytes(dir_ / "Forum4.idx", "A\ta\td\t5\t1\t2\r\nB\tb\td\t5\t3\t2\nC\tc\td\t9\t5\t100\r\n\r\n");
    WriteBytes(dir_ / "Forum4.dat", "aabbcc");
    EXPECT_FALSE(DeleteFavorite(dir_.path(), 1));  // nobody has number 1: nothing changes
    EXPECT_EQ(Store(), "aabbcc");
    ASSERT_TRUE(DeleteFavorite(dir_.path(), 9));
    EXPECT_EQ(Index(), "A\ta\td\t0\t1\t2\r\nB\tb\td\t1\t3\t2\r\n");
    EXPECT_EQ(Store(), "aabb");
    WriteBytes(dir_ / "Forum4.idx", "A\ta\td\t0\t1\t2\r\nC\tc\td\t1\t5\t100\r\n");
    WriteBytes(dir_ / "Forum4.dat", "aabbcc");
    ASSERT_TRUE(DeleteFavorite(dir_.path(), 0));
    EXPECT_EQ(Index(), "C\tc\td\t0\t1\t2\r\n");
    EXPECT_EQ(Store(), "cc");
}

TEST_F(Favorites, AFullDiskChangesNothing) {
    ASSERT_TRUE(AddFavorite(dir_.path(), ViewerText("kept", "a,", std::string(200, 'k')), kShown));
    const std::string index = Index(), store = Store();
    // Files may not grow past 300 bytes: the next store write fails midway.
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 300;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool added = AddFavorite(dir_.path(), ViewerText("lost", "b,", std::string(200, 'l')), kShown);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(added);
    EXPECT_EQ(Index(), index);
    EXPECT_EQ(Store(), store);
    EXPECT_EQ(std::system(("test -z \"$(ls " + dir_.path() + " | grep tmp)\"").c_str()), 0);
}

}  // namespace
}  // namespace mirt
