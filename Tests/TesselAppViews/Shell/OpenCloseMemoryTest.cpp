// Opening and closing a piece in the real document window again and again: each close gives back
// what its open took. The heap is counted after a warm-up cycle, so that what the first window
// makes once (fonts, styles, caches of a fixed size) is not counted; built with the address
// sanitizer, its leak checker also looks at what the cycles left unreachable.
#include "DocumentWindowsFixture.h"
#include "TesselTestSupport.h"

#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/Strips/DocumentStrips.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QAbstractButton>

#include <algorithm>

#include <gtest/gtest.h>

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSEL_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TESSEL_LEAK_CHECK 1
#endif
#ifdef TESSEL_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

/// Eight strips, each showing a sequence of 200 notes.
QByteArray pieceBytes()
{
    TesselDocument document;
    QList<Strip> strips;
    for (int s = 0; s < 8; ++s) {
        const QString id = QStringLiteral("SEQ%1").arg(s);
        TesselObjectPtr sequence = TesselObject::make<TesselObject>();
        sequence->adoptIdentity(id);
        sequence->setValueForKey(TCValue(id), TCKey("name"));
        for (int e = 0; e < 200; ++e) {
            TesselObjectPtr note = TesselObject::make<TesselObject>();
            note->setValueForKey(TCValue(e * 0.25), TCKey("start"));
            note->setValueForKey(TCValue(0.2), TCKey("duration"));
            note->setValueForKey(TCValue(48 + e % 36), TCKey("pitch"));
            sequence->addSubObject(note, false);
        }
        sequence->updateDuration();
        document.model().objects().push_back(sequence);
        Strip strip;
        strip.id = QStringLiteral("S%1").arg(s);
        StripLayer layer;
        layer.id = strip.id + QStringLiteral("L1");
        layer.name = QStringLiteral("Layer");
        layer.containerType = QStringLiteral("Volume");
        layer.objectID = id;
        strip.layers = {layer};
        strip.activeLayerID = layer.id;
        strip.height = 60;
        strips.append(strip);
    }
    document.strips().setStrips(strips);
    document.resetObjectIndex();
    return document.snapshot(std::nullopt).value_or(QByteArray());
}

std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

class OpenCloseMemoryTest : public DocumentWindowsFixture
{
protected:
    /// The identities of the icons the window's own buttons show, as Qt's pixmap cache keys them.
    QList<qint64> buttonIcons()
    {
        QList<qint64> keys;
        if (DocumentWindow *window = shownWindow())
            for (const QAbstractButton *button : window->findChildren<QAbstractButton *>())
                // Qt's own overflow buttons are shown only when a bar overflows.
                if (!button->icon().isNull() && !button->objectName().startsWith(u"qt_"))
                    keys.append(button->icon().cacheKey());
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        return keys;
    }

    bool openAndClose(const QString &path)
    {
        one->open(path);
        if (shownWindow() == nullptr)
            return false;
        bool closed = false;
        one->closeOpenDocument(nullptr, [&](bool done) { closed = done; });
        const bool gone = TesselTest::waitUntil([&] { return closed && windows->windows().isEmpty(); });
        // Windows and views go with deleteLater, some of them only after a turn of the loop.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return gone;
    }
};

TEST_F(OpenCloseMemoryTest, EachCloseGivesBackWhatItsOpenTook)
{
    const QString path = m_folder.write(QStringLiteral("Piece.tessel"), pieceBytes());
    for (int warmUp = 0; warmUp < 2; ++warmUp)
        ASSERT_TRUE(openAndClose(path));
    const std::size_t before = heapInUse();
    constexpr int cycles = 6;
    for (int cycle = 0; cycle < cycles; ++cycle)
        ASSERT_TRUE(openAndClose(path)) << "cycle " << cycle;
    const double keptPerCycle = (double(heapInUse()) - double(before)) / cycles;
    // One open of this piece takes several megabytes and a kept strip costs over a megabyte a cycle;
    // a few dozen kilobytes a cycle is the allocator's and Qt's own caches (font, style, pixmap),
    // which vary with what else the window shows.
    EXPECT_LT(keptPerCycle, 128.0 * 1024) << "bytes kept per open and close";
#ifdef TESSEL_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the leak checker found unreachable blocks";
#endif
}

// Qt keeps what it paints of an icon (scaled, disabled) under that icon's identity for the whole
// run: a window that made its icons afresh left them behind when it went, a few dozen kilobytes a
// cycle that held the heap's pages where they lay. The next window shows the same icons.
TEST_F(OpenCloseMemoryTest, TheNextWindowShowsTheIconsOfTheLast)
{
    const QString path = m_folder.write(QStringLiteral("Piece.tessel"), pieceBytes());
    one->open(path);
    ASSERT_NE(shownWindow(), nullptr);
    const QList<qint64> first = buttonIcons();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(openAndClose(path));
    one->open(path);
    ASSERT_NE(shownWindow(), nullptr);
    const QList<qint64> next = buttonIcons();
    QList<qint64> made;
    std::set_difference(next.begin(), next.end(), first.begin(), first.end(), std::back_inserter(made));
    EXPECT_TRUE(made.isEmpty()) << made.size() << " of " << next.size() << " icons were made again";
}

} // namespace
