#include "support/fakesoundplayer.h"
#include "support/fakespeaker.h"
#include "support/faketranscriptview.h"
#include "support/fakewebviewer.h"
#include "support/shippedcatalogue.h"
#include "transcript/linkrules.h"
#include "transcript/transcriptrenderer.h"

#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

using namespace hchat;

namespace {

// One window's worth of transcript state, with settings the test can flip.
struct Rig {
    FakeTranscriptView first, second;
    FakeSpeaker speaker;
    FakeSoundPlayer sound;
    FakeWebViewer web;
    QHash<int, QString> texts{{439, "http://"},
                              {453, "hh:nn:ss"},
                              {464, "hh:nn:ss > "},
                              {469, "'Time' hh:nn"},
                              {100, "http://www.halvex.com"},
                              {111, "halvex.net/help"}};
    bool showTime = false, showLinks = true, scroll = true, voiceRead = false, staff = false;
    int quiet = 0, backlog = 0;
    QStringList keywords;
    QString keywordSound = "/media/Chord.wav";
    QString roomHosts;
    QDateTime clock{QDate(2024, 5, 1), QTime(9, 0, 0)};
    std::unique_ptr<TranscriptRenderer> r;

    Rig()
    {
        TranscriptContext c;
        c.showTimeStamps = [this] { return showTime; };
        c.showLinks = [this] { return showLinks; };
        c.lineScrolling = [this] { return scroll; };
        c.voiceRead = [this] { return voiceRead; };
        c.staffMode = [this] { return staff; };
        c.quietCounter = [this] { return quiet; };
        c.receiveBacklog = [this] { return backlog; };
        c.keywords = [this] { return keywords; };
        c.keywordSound = [this] { return keywordSound; };
        c.linkSound = [] { return QStringLiteral("/media/Chimes.wav"); };
        c.roomHosts = [this] { return roomHosts; };
        c.programFolder = [] { return QStringLiteral("/opt/hchat/"); };
        c.text = [this](int n) { return texts.value(n); };
        c.now = [this] { return clock; };
        c.speaker = &speaker;
        c.sound = &sound;
        c.web = &web;
        r = std::make_unique<TranscriptRenderer>(&first, &second, c);
    }
    QString lastLine(bool sec = false) const { return (sec ? second : first).doc.lastBlock().text(); }
    QColor lastColor() const
    {
        const QTextBlock b = first.doc.lastBlock();
        return b.begin().fragment().charFormat().foreground().color();
    }
};

QString fixedLine(int i, int width)
{
    return QStringLiteral("line %1 ").arg(i, 5, 10, QLatin1Char('0')).leftJustified(width, '.');
}

} // namespace

class TstTranscriptRenderer : public QObject
{
    Q_OBJECT
private slots:
    void sizeLimit_data();
    void sizeLimit();
    void clockLineAfter51Lines();
    void noticeColourStaysPurple();
    void stampTimeUsedOnce();
    void markupShownLiterally();
    void remoteImageOnlyForStaff();
    void keywordAlerts_data();
    void keywordAlerts();
    void linkOpening_data();
    void linkOpening();
    void shippedSiteTexts_data();
    void shippedSiteTexts();
    void siteTextForms_data();
    void siteTextForms();
    void swapMovesTheLines();
    void followAndScroll();
    void pixelPositioning();
    void batchScrollsOnce();
    void tabStopsAndFontPixel();
};

void TstTranscriptRenderer::sizeLimit_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("trimmed");
    QStringList l1301, l1300;
    for (int i = 0; i < 1301; ++i)
        l1301 << fixedLine(i, 30);
    l1300 = l1301.mid(0, 1300);
    QTest::newRow("1301 lines") << l1301 << true;
    QTest::newRow("1300 lines") << l1300 << false;
    // 1300 lines holding exactly 45000 characters with their line ends.
    QStringList exact = l1300;
    for (auto &s : exact)
        s = s.left(33).leftJustified(33, '.');
    exact.last() = exact.last().leftJustified(33 + 801, '.');
    QTest::newRow("1300 lines, 45000 chars") << exact << false;
    QStringList wide;
    for (int i = 0; i < 100; ++i)
        wide << fixedLine(i, 460);
    QTest::newRow("over 45000 chars") << wide << true;
}

void TstTranscriptRenderer::sizeLimit()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, trimmed);
    Rig rig;
    rig.first.doc.setPlainText(lines.join('\n'));
    const int before = rig.first.doc.characterCount();
    rig.r->ShowMessage("new line", false, false);
    QCOMPARE(rig.lastLine(), QString("new line"));
    if (!trimmed) {
        QCOMPARE(rig.r->lineCount(false), lines.size() + 1);
        QCOMPARE(rig.first.doc.firstBlock().text(), lines.first());
        return;
    }
    const int removed = before + 9 - rig.first.doc.characterCount();
    QVERIFY2(removed >= 15000 && removed < 15000 + lines.first().size() + 1,
             qPrintable(QString::number(removed)));
    // The cut ends at a line end: the top line is a whole line of before.
    QVERIFY(lines.contains(rig.first.doc.firstBlock().text()));
}

void TstTranscriptRenderer::clockLineAfter51Lines()
{
    Rig rig;
    for (int i = 1; i <= 50; ++i)
        rig.r->TimeStamp(QString("bob:  line %1").arg(i));
    QCOMPARE(rig.r->lineCount(false), 50);
    QCOMPARE(rig.r->clockCounter(false), 50);
    rig.r->setLineColor(0xFF0000); // blue
    rig.r->TimeStamp("bob:  line 51");
    QCOMPARE(rig.r->lineCount(false), 52);
    QCOMPARE(rig.lastLine(), QString("Time 09:00"));
    QCOMPARE(rig.lastColor(), QColor(0x80, 0x00, 0x80));
    QCOMPARE(rig.r->clockCounter(false), 0);

    // The second room keeps its own count.
    for (int i = 1; i <= 51; ++i)
        rig.r->TimeStamp2("x");
    QCOMPARE(rig.lastLine(true), QString("Time 09:00"));

    // With stamps shown the counter stands still.
    rig.showTime = true;
    for (int i = 0; i < 60; ++i)
        rig.r->TimeStamp("y");
    QCOMPARE(rig.r->clockCounter(false), 0);
    QCOMPARE(rig.r->lineCount(false), 52 + 60);
}

void TstTranscriptRenderer::noticeColourStaysPurple()
{
    Rig rig;
    rig.r->setLineColor(0x0000FF); // red, low byte
    rig.r->ShowMessage("red", false, false);
    QCOMPARE(rig.lastColor(), QColor(Qt::red));
    rig.r->ShowMessage("notice", false, true);
    QCOMPARE(rig.lastColor(), QColor(0x80, 0x00, 0x80));
    rig.r->ShowMessage("ordinary after notice", false, false);
    QCOMPARE(rig.lastColor(), QColor(0x80, 0x00, 0x80));
    rig.r->setLineColor(0x00FF00);
    rig.r->ShowMessage("green", false, false);
    QCOMPARE(rig.lastColor(), QColor(Qt::green));
}

void TstTranscriptRenderer::stampTimeUsedOnce()
{
    Rig rig;
    rig.showTime = true;
    rig.r->setStampTime(QDateTime(QDate(2024, 1, 2), QTime(13, 14, 15)));
    rig.r->ShowMessage("server time", false, false);
    QCOMPARE(rig.lastLine(), QString("13:14:15 server time"));
    QVERIFY(!rig.r->stampTime().isValid());
    rig.r->ShowMessage("now", false, false);
    QCOMPARE(rig.lastLine(), QString("09:00:00 now"));

    rig.r->setStampTime(QDateTime(QDate(2024, 1, 2), QTime(1, 2, 3)));
    rig.r->ShowMessage("x /sat/remote.png", false, false); // not shown, stamp still spent
    rig.r->ShowMessage("after", false, false);
    QCOMPARE(rig.lastLine(), QString("09:00:00 after"));

    rig.r->context().extendedStamp = [] { return true; };
    rig.r->ShowMessage("ext", false, false);
    QCOMPARE(rig.lastLine(), QString("09:00:00 > ext"));
}

void TstTranscriptRenderer::markupShownLiterally()
{
    Rig rig;
    const QString evil = "bob:  <img src=\"http://127.0.0.1:1/x.png\"> <b>bold</b> &amp; <a href=x>y</a>";
    rig.r->ShowMessage(evil, false, false);
    QCOMPARE(rig.first.doc.toPlainText(), evil);
    for (auto it = rig.first.doc.lastBlock().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        QVERIFY(!f.isImageFormat());
        // The one link is the web address written out in the text, to itself.
        QVERIFY(!f.isAnchor() ||
                (f.anchorHref() == it.fragment().text() && f.anchorHref() == "http://127.0.0.1:1/x.png"));
        QVERIFY(!f.font().bold());
    }
}

void TstTranscriptRenderer::remoteImageOnlyForStaff()
{
    Rig rig;
    rig.r->setOwnMessage(true);
    rig.r->ShowMessage("see /sat/remote.png", false, false);
    QCOMPARE(rig.r->lineCount(false), 0);
    QVERIFY(!rig.r->ownMessage());
    rig.staff = true;
    rig.r->ShowMessage("see /sat/remote.png", false, false);
    QCOMPARE(rig.r->lineCount(false), 1);
}

void TstTranscriptRenderer::keywordAlerts_data()
{
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("played");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("own");
    QTest::addColumn<int>("quiet");
    QTest::addColumn<bool>("voiceRead");
    const QStringList kw = {"Ship|read",      "alarm=bell.wav", "hello",
                            "abs|/snd/a.wav", "drv=C:/s/B.wav", "Case=Media/Bell.WAV"};
    QTest::newRow("bar read speaks") << kw << "bob:  the SHIP sails"
                                     << ""
                                     << "bob:  the SHIP sails" << false << 0 << false;
    QTest::newRow("read with voice read on") << kw << "ship"
                                             << ""
                                             << "" << false << 0 << true;
    QTest::newRow("equals plays from program folder") << kw << "fire ALARM"
                                                      << "/opt/hchat/bell.wav"
                                                      << "" << false << 0 << false;
    QTest::newRow("word alone plays Keyword") << kw << "Hello all"
                                              << "/media/Chord.wav"
                                              << "" << false << 0 << false;
    QTest::newRow("absolute path") << kw << "abs"
                                   << "/snd/a.wav"
                                   << "" << false << 0 << false;
    QTest::newRow("drive path") << kw << "drv"
                                << "C:/s/B.wav"
                                << "" << false << 0 << false;
    QTest::newRow("sound keeps its case") << kw << "in case"
                                          << "/opt/hchat/Media/Bell.WAV"
                                          << "" << false << 0 << false;
    QTest::newRow("first match wins") << kw << "hello ship"
                                      << ""
                                      << "hello ship" << false << 0 << false;
    QTest::newRow("no match") << kw << "nothing here"
                              << ""
                              << "" << false << 0 << false;
    QTest::newRow("own line") << kw << "hello"
                              << ""
                              << "" << true << 0 << false;
    QTest::newRow("quiet") << kw << "hello"
                           << ""
                           << "" << false << 3 << false;
    QTest::newRow("empty word") << QStringList{"|x.wav", "=y.wav", ""} << "anything"
                                << ""
                                << "" << false << 0 << false;
}

void TstTranscriptRenderer::keywordAlerts()
{
    QFETCH(QStringList, keywords);
    QFETCH(QString, line);
    QFETCH(QString, played);
    QFETCH(QString, said);
    QFETCH(bool, own);
    QFETCH(int, quiet);
    QFETCH(bool, voiceRead);
    Rig rig;
    rig.showLinks = false;
    rig.keywords = keywords;
    rig.quiet = quiet;
    rig.voiceRead = voiceRead;
    rig.r->setOwnMessage(own);
    rig.r->ShowMessage(line, false, false);
    QCOMPARE(rig.sound.played.join(','), played);
    QCOMPARE(rig.speaker.said.join(','), said);

    // No Keyword sound set: no alerts at all.
    Rig quietRig;
    quietRig.keywords = keywords;
    quietRig.keywordSound.clear();
    quietRig.r->ShowMessage(line, false, false);
    QVERIFY(quietRig.sound.played.isEmpty() && quietRig.speaker.said.isEmpty());
}

void TstTranscriptRenderer::linkOpening_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("hosts");
    QTest::addColumn<bool>("second");
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("opened");
    const QString d = "data.com";
    QTest::newRow("approved www host")
        << "bob:  see www.data.com/page now" << d << false << true << false << "http://www.data.com/page";
    QTest::newRow("host not approved") << "bob:  see www.other.com/page" << d << false << true << false << "";
    QTest::newRow("a.com is not data.com") << "bob:  http://a.com/x" << d << false << true << false << "";
    QTest::newRow("lookalike host") << "bob:  http://evildata.com/x" << d << false << true << false << "";
    QTest::newRow("root listed among others")
        << "bob:  https://cdn.Data.com/i.jpg"
        << "x.org||data.com" << false << true << false << "https://cdn.Data.com/i.jpg";
    QTest::newRow("empty host") << "bob:  http:///x" << d << false << true << false << "";
    QTest::newRow("empty V") << "bob:  http://a.com/x"
                             << "" << false << true << false << "";
    QTest::newRow("catalogue site") << "bob:  http://www.halvex.com/help"
                                    << "" << false << true << false << "http://www.halvex.com/help";
    QTest::newRow("site prefix is not a site") << "bob:  http://www.halvex.com.evil.org/"
                                               << "" << false << true << false << "";
    QTest::newRow("site host with path") << "bob:  http://halvex.net/help/x"
                                         << "" << false << true << false << "http://halvex.net/help/x";
    QTest::newRow("bare site name") << "bob:  data.com" << d << false << true << false << "http://data.com";
    QTest::newRow("second room never") << "bob:  www.data.com" << d << true << true << false << "";
    QTest::newRow(".wav in body") << "bob:  hear www.data.com/a.wav" << d << false << true << false << "";
    QTest::newRow(".wav first in body")
        << "bob:  .wav www.data.com" << d << false << true << false << "http://www.data.com";
    QTest::newRow("mail address") << "bob:  mail x@data.com" << d << false << true << false << "";
    QTest::newRow("show off") << "bob:  www.data.com" << d << false << false << false << "";
    QTest::newRow("own http with show off") << "me:  http://any.org/p"
                                            << "" << false << false << true << "http://any.org/p";
    QTest::newRow("own non-web scheme") << "me:  httpx://any.org/p"
                                        << "" << false << false << true << "";
    QTest::newRow("own javascript") << "me:  javascript:alert('http')"
                                    << "" << false << true << true << "";
    QTest::newRow("markup end") << "bob:  www.data.com</a>" << d << false << true << false << "";
    QTest::newRow("last line only") << "bob:  www.data.com\nsecond line" << d << false << true << false << "";
}

void TstTranscriptRenderer::linkOpening()
{
    QFETCH(QString, line);
    QFETCH(QString, hosts);
    QFETCH(bool, second);
    QFETCH(bool, show);
    QFETCH(bool, own);
    QFETCH(QString, opened);
    Rig rig;
    rig.roomHosts = hosts;
    rig.showLinks = show;
    rig.showTime = true; // the stamp in front must not disturb the rules
    rig.r->setOwnMessage(own);
    rig.r->ShowMessage(line, second, false);
    QCOMPARE(rig.web.opened.join(','), opened);
    QCOMPARE(rig.sound.played.join(','), opened.isEmpty() ? QString() : QString("/media/Chimes.wav"));
    QVERIFY(!rig.r->ownMessage());
}

void TstTranscriptRenderer::shippedSiteTexts_data()
{
    // Entries 100 "127.0.0.1:8080", 111 to 113 the help, files and media
    // hosts, 114 "localhost:8080", 438 "halvex.example", 444 "/mon/".
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("opens");
    QTest::newRow("100: host and port") << "bob:  http://127.0.0.1:8080/news/today" << true;
    QTest::newRow("100: other port") << "bob:  http://127.0.0.1:9090/news" << false;
    QTest::newRow("100: as user name") << "bob:  http://127.0.0.1:8080@evil.example/" << false;
    QTest::newRow("114: host and port") << "bob:  http://localhost:8080/a" << true;
    QTest::newRow("111: www. of the help host") << "bob:  see www.help.halvex.example/faq" << true;
    QTest::newRow("438: lookalike") << "bob:  https://halvex.example.evil.org/" << false;
    QTest::newRow("444: monitor elsewhere") << "bob:  http://evil.example/mon/x" << false;
}

void TstTranscriptRenderer::shippedSiteTexts()
{
    QFETCH(QString, line);
    QFETCH(bool, opens);
    Rig rig;
    const Catalogue shipped = hchat::test::shippedCatalogue();
    QVERIFY(shipped.count() > 474);
    for (int n = 0; n < shipped.count(); ++n)
        rig.texts[n] = shipped.Lookup(n);
    rig.r->ShowMessage(line, false, false);
    QCOMPARE(rig.web.opened.size(), opens ? 1 : 0);
}

void TstTranscriptRenderer::siteTextForms_data()
{
    // Against the web site base http://127.0.0.1:8080/.
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("on");
    QTest::newRow("path on the base") << "/mon/"
                                      << "http://127.0.0.1:8080/mon/room1" << true;
    QTest::newRow("path on another host") << "/mon/"
                                          << "http://evil.example/mon/room1" << false;
    QTest::newRow("other path on the base") << "/mon/"
                                            << "http://127.0.0.1:8080/monkey" << false;
    QTest::newRow("full address, other scheme") << "http://halvex.com"
                                                << "https://halvex.com/x" << false;
    QTest::newRow("full address, subdomain") << "http://halvex.com"
                                             << "http://www.halvex.com/" << false;
    QTest::newRow("host path, longer word") << "halvex.net/help"
                                            << "http://halvex.net/helpless" << false;
    QTest::newRow("https default port") << "halvex.net:443"
                                        << "https://halvex.net/" << true;
}

void TstTranscriptRenderer::siteTextForms()
{
    QFETCH(QString, site);
    QFETCH(QString, address);
    QFETCH(bool, on);
    QCOMPARE(LinkRules::onSite(address, site, "http://127.0.0.1:8080/"), on);
}

void TstTranscriptRenderer::swapMovesTheLines()
{
    Rig rig;
    rig.r->setLineColor(0x0000FF);
    rig.r->TimeStamp("red one");
    rig.r->TimeStamp("red two");
    rig.r->setLineColor(0xFF0000);
    rig.r->TimeStamp2("blue one");
    rig.r->swapTranscripts();
    QCOMPARE(rig.first.doc.toPlainText(), QString("blue one"));
    QCOMPARE(rig.second.doc.toPlainText(), QString("red one\nred two"));
    // Styles travel along, and new lines follow on in their new place.
    QCOMPARE(rig.lastColor(), QColor(0, 0, 255));
    rig.r->TimeStamp("after");
    QCOMPARE(rig.first.doc.toPlainText(), QString("blue one\nafter"));
    QCOMPARE(rig.r->lineCount(true), 2);
    QVERIFY(rig.first.atEnd() && rig.second.atEnd());
}

void TstTranscriptRenderer::followAndScroll()
{
    Rig rig; // 16-pixel lines, 160-pixel view
    for (int i = 0; i < 30; ++i)
        rig.r->ShowMessage(QString("l%1").arg(i), false, false);
    QVERIFY(rig.first.atEnd());
    QCOMPARE(rig.first.calls.last(), QString("lines 1"));

    rig.first.dragTo(100); // reader goes back up
    QVERIFY(!rig.r->follows(false));
    rig.first.calls.clear();
    rig.r->ShowMessage("more", false, false);
    QVERIFY(rig.first.calls.isEmpty());
    QCOMPARE(rig.first.pos, 100);

    rig.first.dragTo(rig.first.maxPixel() - 16); // within a line of the end
    QVERIFY(rig.r->follows(false));

    // A cut while following goes to the end: all lines, then a page.
    rig.first.calls.clear();
    QStringList many;
    for (int i = 0; i < 1400; ++i)
        many << fixedLine(i, 20);
    rig.first.doc.setPlainText(many.join('\n'));
    rig.r->ShowMessage("after cut", false, false);
    QCOMPARE(rig.first.calls.size(), 3);
    QVERIFY(rig.first.calls.at(0).startsWith("lines "));
    QCOMPARE(rig.first.calls.at(1), QString("page"));
    QVERIFY(rig.first.atEnd());

    rig.r->Clear(false);
    QVERIFY(rig.r->follows(false));
    QCOMPARE(rig.r->lineCount(false), 0);
}

void TstTranscriptRenderer::pixelPositioning()
{
    Rig rig;
    rig.scroll = false;
    for (int i = 0; i < 20; ++i)
        rig.r->ShowMessage("x\ny", false, false);
    // 40 lines of 16 pixels in a 160-pixel view.
    QCOMPARE(rig.first.calls.last(), QString("pixel %1").arg(40 * 16 - 160 + 6));
    rig.first.calls.clear();
    rig.r->ShowMessage("z", true, false);
    QCOMPARE(rig.second.calls.last(), QString("pixel 0"));
    rig.scroll = true;
    rig.r->PosRichEdit(false);
    QVERIFY(rig.first.calls.isEmpty());
}

void TstTranscriptRenderer::batchScrollsOnce()
{
    Rig rig;
    rig.r->beginBatch();
    rig.r->beginBatch();
    for (int i = 0; i < 130; ++i)
        rig.r->TimeStamp(QString("bob:  line %1").arg(i));
    rig.r->ShowMessage("two", true, false);
    rig.r->endBatch();
    QVERIFY(rig.first.calls.isEmpty());
    QCOMPARE(rig.r->lineCount(false), 132); // two clock lines on the way
    rig.r->endBatch();
    QCOMPARE(rig.first.calls, QStringList{"lines 132"});
    QCOMPARE(rig.second.calls, QStringList{"lines 1"});
    rig.r->endBatch(); // unbalanced: ignored
}

void TstTranscriptRenderer::tabStopsAndFontPixel()
{
    Rig rig;
    QList<qreal> stops;
    for (const auto &t : rig.second.doc.defaultTextOption().tabs())
        stops << t.position;
    QCOMPARE(stops, (QList<qreal>{20, 185, 210, 240, 280, 320, 360}));
    QCOMPARE(TranscriptRenderer::FontPixel(8), 13);
    QCOMPARE(TranscriptRenderer::FontPixel(10), 16);
    QCOMPARE(TranscriptRenderer::FontPixel(9), 20);
    QCOMPARE(TranscriptRenderer::FontPixel(12), 20);
}

QTEST_MAIN(TstTranscriptRenderer)
#include "tst_transcriptrenderer.moc"
