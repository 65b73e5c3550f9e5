// The update feed, the automatic check's schedule and the transfer rules, without
// network or windows.
#include <gtest/gtest.h>

#include "net/transfer_rules.h"
#include "net/update_feed.h"

namespace vantrel::net {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using namespace std::chrono_literals;

std::string Item(const std::string& app, const std::string& build, const std::string& title,
                 const std::string& enclosure = "") {
  std::string item = "<item><title>" + title + "</title><pubDate>Mon, 1 Jun 2026</pubDate><description>About " +
                     title + "</description>";
  if (!app.empty() || !build.empty()) {
    item += "<update";
    if (!app.empty()) item += " app=\"" + app + "\"";
    if (!build.empty()) item += " build=\"" + build + "\"";
    item += "/>";
  }
  return item + enclosure + "</item>";
}

std::string Feed(const std::string& items) {
  return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News</title>" + items + "</channel></rss>";
}

constexpr std::string_view kBase = "http://updates.test/";

TEST(UpdateFeed, ReportsOnlyNewerBuildsOfThisProgram) {
  // Another program's item, one without a build, and an old build never count.
  const FeedReport none = ReadUpdateFeed(
      Feed(Item("OtherPlayer", "99", "Other") + Item("Vantrel", "", "No build") + Item("vantrel", "5", "Old")), 5,
      kBase, "Vantrel");
  ASSERT_TRUE(none.parsed);
  EXPECT_FALSE(none.updateFound);
  EXPECT_EQ(none.details, "");
  EXPECT_EQ(none.bestBuild, 5);

  // Two newer items are both listed; the address and size are the highest build's,
  // whatever their order in the feed.
  const std::string enclosure12 = "<enclosure url=\"http://dl.test/v12.tar\" length=\"1269760\"/>";
  const FeedReport two = ReadUpdateFeed(
      Feed(Item("VANTREL", "12", "Build 12", enclosure12) + Item("Vantrel", "7", "Build 7")), 5, kBase, "Vantrel");
  ASSERT_TRUE(two.updateFound);
  EXPECT_EQ(two.bestBuild, 12);
  EXPECT_EQ(two.downloadAddress, "http://dl.test/v12.tar");
  EXPECT_EQ(two.length, 1269760);
  EXPECT_EQ(two.details,
            "\r\n\t \u2022 Build 12 \u2022 \r\n\tMon, 1 Jun 2026\r\nAbout Build 12\r\n"
            "\r\n\t \u2022 Build 7 \u2022 \r\n\tMon, 1 Jun 2026\r\nAbout Build 7\r\n");

  // Without an enclosure the site's "get" page is the address.
  const FeedReport plain = ReadUpdateFeed(Feed(Item("Vantrel", "6", "Build 6")), 5, kBase, "Vantrel");
  EXPECT_EQ(plain.downloadAddress, "http://updates.test/get");
  EXPECT_EQ(plain.length, 0);
}

TEST(UpdateFeed, NestedChannelsAreWalkedAndBrokenFeedsGiveTheParsersReason) {
  const FeedReport nested = ReadUpdateFeed(
      "<rss><channel><other><item><update app='Vantrel' build='9'/></item></other>"
      "<channel><item><update app='Vantrel' build='8'/><title>Inner</title></item></channel></channel></rss>",
      1, kBase, "Vantrel");
  ASSERT_TRUE(nested.parsed);
  EXPECT_EQ(nested.bestBuild, 8);  // items outside a channel are passed over

  const FeedReport broken = ReadUpdateFeed("<rss><channel><item>", 1, kBase, "Vantrel");
  EXPECT_FALSE(broken.parsed);
  EXPECT_NE(broken.reason, "");
  EXPECT_FALSE(ReadUpdateFeed("", 1, kBase, "Vantrel").parsed);

  // A build that is no number or does not fit in 32 bits never counts.
  const FeedReport odd = ReadUpdateFeed(
      Feed(Item("Vantrel", "soon", "A") + Item("Vantrel", "99999999999", "B") + Item("Vantrel", "6.4", "C")), 1,
      kBase, "Vantrel");
  EXPECT_EQ(odd.bestBuild, 6);

  // Deeply nested channels end the walk instead of the stack.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<channel>";
  EXPECT_FALSE(ReadUpdateFeed("<rss>" + deep + "</rss>", 1, kBase, "Vantrel").updateFound);
}

TEST(UpdateSchedule, AutomaticChecksRunAtMostOnceInSevenDays) {
  const sys_days today = sys_days(2026y / 12 / 5);
  EXPECT_EQ(DateText(today), "2026-12-05");
  EXPECT_FALSE(UpdateCheckDue(true, today, DateText(today - days(6))));
  EXPECT_TRUE(UpdateCheckDue(true, today, DateText(today - days(7))));
  // A date in the future (a clock set back) counts by its distance too.
  EXPECT_FALSE(UpdateCheckDue(true, today, DateText(today + days(3))));
  EXPECT_TRUE(UpdateCheckDue(true, today, DateText(today + days(30))));
  // Never checked, or a date that cannot be read: check.
  EXPECT_TRUE(UpdateCheckDue(true, today, ""));
  EXPECT_TRUE(UpdateCheckDue(true, today, "5.12.2026"));
  EXPECT_TRUE(UpdateCheckDue(true, today, "2026-13-45"));
  // The user's own check always runs.
  EXPECT_TRUE(UpdateCheckDue(false, today, DateText(today)));
}

TEST(DownloadRules, TheGoButtonWantsAnHttpAddressLongerThanNineCharacters) {
  EXPECT_FALSE(DownloadGoEnabled("http://"));
  EXPECT_FALSE(DownloadGoEnabled("http://ab"));
  EXPECT_TRUE(DownloadGoEnabled("http://abc"));
  EXPECT_TRUE(DownloadGoEnabled("HTTP://EXAMPLE.ORG/A.SWF"));
  EXPECT_FALSE(DownloadGoEnabled("ftp://example.org/a.swf"));
  EXPECT_FALSE(DownloadGoEnabled(" http://example.org"));

  EXPECT_EQ(DownloadStatusLine(kFindingResource, "host"), "Finding Resource... :: host");
  EXPECT_EQ(DownloadStatusLine(kConnecting, "host"), "Connecting... :: host");
  EXPECT_EQ(DownloadStatusLine(kRedirecting, "u"), "Redirecting... :: u");
  EXPECT_EQ(DownloadStatusLine(kBeginDownload, "u"), "Downloading... :: u");
  EXPECT_EQ(DownloadStatusLine(kDownloading, "u"), "Downloading... :: u");
  EXPECT_EQ(DownloadStatusLine(kSendingRequest, "u"), "Sending Request... :: u");
  EXPECT_EQ(DownloadStatusLine(kMimeType, "text/xml"), "13 :: text/xml");
}

TEST(DownloadRules, CacheNamesAreFlatSafeAndKeepTheExtension) {
  EXPECT_EQ(CacheFileNameFor("http://www.example.org/games/orbit.swf?level=2#top"),
            "www.example.org_games_orbit.swf");
  EXPECT_EQ(CacheFileNameFor("http://127.0.0.1:8080/a/b.swf"), "127.0.0.1_8080_a_b.swf");
  EXPECT_EQ(CacheFileNameFor("https://user:secret@host.test/x.swf"), "host.test_x.swf");
  for (const char* hostile : {"http://h/../../etc/passwd", "http://h/%2e%2e/x", "http://", "http://h/.."}) {
    const std::string name = CacheFileNameFor(hostile);
    EXPECT_FALSE(name.empty()) << hostile;
    EXPECT_EQ(name.find('/'), std::string::npos) << hostile;
    EXPECT_NE(name.front(), '.') << hostile;
  }
  const std::string longName = CacheFileNameFor("http://h/" + std::string(1000, 'a') + ".swf");
  EXPECT_LE(longName.size(), 160u);
  EXPECT_TRUE(longName.ends_with(".swf"));
}

TEST(AccessPolicy, LocalMoviesReadBesideThemOrUseTheNetworkByTheirUseNetworkFlag) {
  // Local with file system (no UseNetwork flag): files under its folder, never the web,
  // whatever the option says.
  AccessPolicy local{true, "/home/u/movies/", false, false};
  EXPECT_EQ(CheckAccess(local, "file", "/home/u/movies/data/vars.txt"), "");
  EXPECT_NE(CheckAccess(local, "file", "/home/u/secret.txt"), "");
  EXPECT_NE(CheckAccess(local, "file", "/home/u/movies-other/x.txt"), "");
  EXPECT_NE(CheckAccess(local, "file", "/home/u/movies"), "");
  EXPECT_NE(CheckAccess(local, "file", ""), "");
  EXPECT_NE(CheckAccess(local, "http", ""), "");
  local.localMayUseNetwork = true;
  EXPECT_NE(CheckAccess(local, "https", ""), "");
  EXPECT_EQ(CheckAccess(local, "file", "/home/u/movies/data/vars.txt"), "");

  // Local with networking (the flag set): the web when the option allows, and no local
  // file at all, not even beside it.
  AccessPolicy networking{true, "/home/u/movies/", false, true};
  EXPECT_NE(CheckAccess(networking, "http", ""), "");
  EXPECT_NE(CheckAccess(networking, "file", "/home/u/movies/data/vars.txt"), "");
  networking.localMayUseNetwork = true;
  EXPECT_EQ(CheckAccess(networking, "http", ""), "");
  EXPECT_EQ(CheckAccess(networking, "https", ""), "");
  EXPECT_NE(CheckAccess(networking, "file", "/home/u/movies/data/vars.txt"), "");

  // A movie in the root folder would have every file beside it: it reads none.
  EXPECT_NE(CheckAccess(AccessPolicy{true, "/", false, false}, "file", "/etc/passwd"), "");

  // A policy made without a folder (the default one: a local movie whose folder is
  // unknown) reads nothing: an empty folder is a prefix of every path.
  const AccessPolicy unknown{};
  EXPECT_NE(CheckAccess(unknown, "file", "/etc/passwd"), "");
  EXPECT_NE(CheckAccess(unknown, "file", "/home/u/movies/data/vars.txt"), "");
  EXPECT_NE(CheckAccess(unknown, "http", ""), "");

  const AccessPolicy web{false, "", false, false};
  EXPECT_EQ(CheckAccess(web, "http", ""), "");
  EXPECT_NE(CheckAccess(web, "file", "/etc/passwd"), "");
  EXPECT_NE(CheckAccess(web, "ftp", ""), "");

  EXPECT_TRUE(BrowserMayOpen("HTTPS"));
  EXPECT_TRUE(BrowserMayOpen("mailto"));
  EXPECT_FALSE(BrowserMayOpen("file"));
  EXPECT_FALSE(BrowserMayOpen("javascript"));
}

}  // namespace
}  // namespace vantrel::net
