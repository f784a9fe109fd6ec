/*
 * Checks how child objects become the event cards of a canvas layer, and when finished cards are
 * kept or rebuilt. The `CanvasPlainCards` tests call the builder directly on objects outside a
 * document. The fixture tests index a tree, add strips and ask `canvas().events` for a strip and
 * layer, which also resolves aliases under an alias sequence and fills the fields of the container
 * type. Cards are cached per strip and layer, and separately for the active layer; the cache tests
 * overwrite a stored value with 999 and see whether it comes back.
 */
#include "EventCardsTestSupport.h"

#include "TesselApp/Canvas/ContainerEventBuilder.h"
#include "TesselApp/Preferences/DocumentSettings.h"

#include <cmath>
#include <string>

using namespace EventCardsTesting;

namespace {

TEST(CanvasPlainCards, FallBackForMissingAndIllTypedValues)
{
    const TesselObjectPtr parent = make(QStringLiteral("P"));
    put(parent, "locked", TCValue(true));
    // `prepare` runs on a fresh object before its card is built and `check` on the result;
    // `valueKey` picks the stored value the card shows.
    struct Case
    {
        const char *what;
        std::function<void(const TesselObjectPtr &)> prepare;
        const char *valueKey;
        std::function<void(const ContainerEvent &)> check;
    };
    // A missing value or one of the wrong type gives the key's fallback: 0 for start, duration and
    // volume, 100 for opacity. Text is not read as a number here, so "50" as opacity still gives
    // 100, while an integer is accepted. A colour may have a `#` and surrounding spaces, and eight
    // digits put the alpha last: FF800080 gives 255, 128, 0 with alpha 128. Five digits or a
    // letter outside hex give no tint. Muted counts as the number 1 but not as the text "1".
    const Case cases[] = {
        {"no start or duration",
            [](const TesselObjectPtr &o) {
                o->dictionary().remove(u"start");
                o->dictionary().remove(u"duration");
            },
            "volume",
            [](const ContainerEvent &e) {
                EXPECT_EQ(e.start, 0);
                EXPECT_EQ(e.duration, 0);
            }},
        {"text start", [](const TesselObjectPtr &o) { put(o, "start", TCValue("3.5")); }, "volume",
            [](const ContainerEvent &e) { EXPECT_EQ(e.start, 0); }},
        {"missing opacity", [](const TesselObjectPtr &) {}, "opacity",
            [](const ContainerEvent &e) { EXPECT_EQ(e.value, 100); }},
        {"missing volume", [](const TesselObjectPtr &) {}, "volume",
            [](const ContainerEvent &e) { EXPECT_EQ(e.value, 0); }},
        {"text opacity", [](const TesselObjectPtr &o) { put(o, "opacity", TCValue("50")); }, "opacity",
            [](const ContainerEvent &e) { EXPECT_EQ(e.value, 100); }},
        {"integer value", [](const TesselObjectPtr &o) { put(o, "pitchF", TCValue(qint64(61))); }, "pitchF",
            [](const ContainerEvent &e) { EXPECT_EQ(e.value, 61); }},
        {"opaque colour", [](const TesselObjectPtr &o) { put(o, "colour", TCValue("#FF8000")); }, "volume",
            [](const ContainerEvent &e) { EXPECT_EQ(e.tint, QColor(255, 128, 0)); }},
        {"colour with alpha", [](const TesselObjectPtr &o) { put(o, "colour", TCValue("FF800080")); }, "volume",
            [](const ContainerEvent &e) { EXPECT_EQ(e.tint, QColor(255, 128, 0, 128)); }},
        {"spaced colour", [](const TesselObjectPtr &o) { put(o, "colour", TCValue(" ff8000 ")); }, "volume",
            [](const ContainerEvent &e) { EXPECT_EQ(e.tint, QColor(255, 128, 0)); }},
        {"short colour", [](const TesselObjectPtr &o) { put(o, "colour", TCValue("12345")); }, "volume",
            [](const ContainerEvent &e) { EXPECT_FALSE(e.tint.has_value()); }},
        {"bad colour", [](const TesselObjectPtr &o) { put(o, "colour", TCValue("#GG0000")); }, "volume",
            [](const ContainerEvent &e) { EXPECT_FALSE(e.tint.has_value()); }},
        {"muted number", [](const TesselObjectPtr &o) { put(o, "muted", TCValue(qint64(1))); }, "volume",
            [](const ContainerEvent &e) { EXPECT_TRUE(e.muted); }},
        {"muted text", [](const TesselObjectPtr &o) { put(o, "muted", TCValue("1")); }, "volume",
            [](const ContainerEvent &e) { EXPECT_FALSE(e.muted); }},
        {"three children",
            [](const TesselObjectPtr &o) {
                // The card counts these children and is folded because it has some; a childless
                // card further down is not folded.
                for (int i = 0; i < 3; ++i)
                    adopt(o, make(QStringLiteral("C%1").arg(i)));
            },
            "volume",
            [](const ContainerEvent &e) {
                EXPECT_TRUE(e.isFolded);
                EXPECT_EQ(e.childCount, 3);
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TesselObjectPtr object = make(QStringLiteral("E"), 1, 2);
        c.prepare(object);
        const ContainerEvent card = ContainerEventBuilder::event(*object, QString::fromLatin1(c.valueKey));
        EXPECT_EQ(card.id, QStringLiteral("E"));
        EXPECT_FALSE(card.locked);
        EXPECT_FALSE(card.isAlias);
        EXPECT_TRUE(card.risesOverTime);
        c.check(card);
    }

    // Locked through its parent; the list keeps child order, not start order.
    adopt(parent, make(QStringLiteral("late"), 9));
    adopt(parent, make(QStringLiteral("early"), 1));
    const ContainerEvents cards = ContainerEventBuilder::events(*parent, u"volume");
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].id, QStringLiteral("late"));
    EXPECT_TRUE(cards[0].locked);
    EXPECT_EQ(cards[0].childCount, 0);
    EXPECT_FALSE(cards[0].isFolded);
    // The temporary object lives to the end of the full expression, so the builder may read it;
    // without children it gives an empty list.
    EXPECT_TRUE(ContainerEventBuilder::events(*make(QStringLiteral("leaf")), u"volume").isEmpty());
}

// The reader finds keys by key objects and takes the parent's lock once; its cards must be those
// `event` makes by text and by walking up, for keys the object model serves or converts itself too.
TEST(CanvasPlainCards, TheReaderMakesTheCardsThatEventMakes)
{
    const TesselObjectPtr top = make(QStringLiteral("T"));
    const TesselObjectPtr parent = adopt(top, make(QStringLiteral("P")));
    const TesselObjectPtr elsewhere = make(QStringLiteral("O"));
    const TesselObjectPtr plain = adopt(parent, make(QStringLiteral("plain"), 1, 2));
    put(plain, "volume", TCValue(-6.0));
    put(plain, "ownKey", TCValue(qint64(7)));
    const TesselObjectPtr textual = adopt(parent, make(QStringLiteral("textual"), 2, 1));
    // Text under `frequency` reads as the number 440.5, unlike the text start and opacity in the
    // test above. Text that is no number, and text under `ownKey`, are only compared between the
    // ways of building a card.
    put(textual, "frequency", TCValue("440.5"));
    put(textual, "frequencyB", TCValue("abc"));
    put(textual, "ownKey", TCValue("7"));
    put(textual, "colour", TCValue("#102030"));
    const TesselObjectPtr folded = adopt(parent, make(QStringLiteral("folded"), 3, 1));
    // The child makes this object folded, which the `isFolded` key later reads as the value 1.
    adopt(folded, make(QStringLiteral("inner")));
    put(folded, "frequency", TCValue(220.0));
    put(folded, "muted", TCValue(true));
    const TesselObjectPtr locked = adopt(parent, make(QStringLiteral("locked"), 4, 1));
    // An integer 1 locks as the flag `true` does.
    put(locked, "locked", TCValue(qint64(1)));
    // Listed here but naming another parent: its lock is found by walking up from where it says it is.
    const TesselObjectPtr stray = adopt(parent, make(QStringLiteral("stray"), 5, 1));
    stray->setSuperObject(elsewhere);

    // Besides stored numbers the keys name things that are no numbers, such as the child list, so
    // the fallbacks have to agree as well.
    const char *const valueKeys[] = {"volume", "opacity", "ownKey", "frequency", "frequencyB", "isFolded",
        "dictionary", "subObjects", "superObject", ""};
    // The lock is set two levels above the cards, so it has to reach them through a parent that
    // stores none itself.
    for (const bool topLocked : {false, true}) {
        put(top, "locked", TCValue(topLocked));
        for (const char *valueKey : valueKeys) {
            SCOPED_TRACE(std::string(valueKey) + (topLocked ? ", locked above" : ""));
            const QString key = QString::fromLatin1(valueKey);
            const ContainerEventBuilder::CardReader reader(key);
            ContainerEvents expected;
            for (const TesselObjectPtr &child : parent->subObjects()) {
                expected.append(ContainerEventBuilder::event(*child, key));
                EXPECT_EQ(reader.event(*child), expected.last()) << child->uuid().toStdString();
                // `eventOfChild` takes the lock it is given. For the stray that would be the lock
                // of the list's owner, not of the parent it names, so the two ways differ once the
                // top is locked.
                if (child != stray) {
                    EXPECT_EQ(reader.eventOfChild(*child, parent->isEffectivelyLocked()), expected.last())
                        << child->uuid().toStdString();
                }
            }
            // The stray is part of this comparison, so the reader's list has to give it the lock
            // of its own parent and treat it apart from its siblings.
            EXPECT_EQ(reader.events(*parent), expected);
            EXPECT_EQ(ContainerEventBuilder::events(*parent, key), expected);
        }
        const ContainerEvents cards = ContainerEventBuilder::events(*parent, u"frequency");
        // The order of adoption fixes the indexes: plain, textual, folded, locked, stray.
        ASSERT_EQ(cards.size(), 5);
        EXPECT_EQ(cards[1].value, 440.5) << "text under a frequency key reads as its number";
        EXPECT_EQ(cards[0].locked, topLocked);
        EXPECT_TRUE(cards[3].locked);
        EXPECT_FALSE(cards[4].locked) << "the stray child's own parent is not locked";
    }
    EXPECT_EQ(ContainerEventBuilder::events(*parent, u"ownKey")[0].value, 7);
    EXPECT_EQ(ContainerEventBuilder::events(*parent, u"isFolded")[2].value, 1);
}

class EventCardsTest : public CanvasTest
{ };

TEST_F(EventCardsTest, AliasesResolveToWhatTheyStandFor)
{
    const TesselObjectPtr world = addRoot(make(QStringLiteral("W"), 1, 10));
    put(world, "volume", TCValue(-6.0));
    // The world starts at 1 s with volume -6, so T stands absolutely at 1 + 2 = 3 s with -6 + -3 =
    // -9. The alias's own start of 9 and volume of -40 have to give way to these.
    const TesselObjectPtr target = adopt(world, make(QStringLiteral("T"), 2, 1.5));
    put(target, "volume", TCValue(-3.0));
    put(target, "colour", TCValue("#FF8000"));
    adopt(world, make(QStringLiteral("X"), 1, 1)); // 2 s to 3 s absolutely
    adopt(world, make(QStringLiteral("Y"), 3, 1)); // 4 s to 5 s

    const TesselObjectPtr shown = addRoot(make<AliasSequence>(QStringLiteral("AS"), 5));
    const TesselObjectPtr toTarget = adopt(shown, makeAlias(QStringLiteral("a1"), QStringLiteral("T")));
    put(toTarget, "start", TCValue(9.0));
    put(toTarget, "volume", TCValue(-40.0));
    const TesselObjectPtr dangling = adopt(shown, makeAlias(QStringLiteral("a2"), QStringLiteral("GONE")));
    put(dangling, "start", TCValue(7.0));
    put(dangling, "duration", TCValue(2.0));
    adopt(shown, makeAlias(QStringLiteral("a3"), QString()));
    // The nested sequence takes the span of its targets: X from 2 to 3 s and Y from 4 to 5 s give
    // a start of 2 and a duration of 3 instead of its own 0.5 and 0.25, while its own volume of 4
    // stays. The later target comes first, so the start cannot simply be that of the first alias.
    const TesselObjectPtr nested = adopt(shown, make<AliasSequence>(QStringLiteral("N"), 0.5, 0.25));
    put(nested, "volume", TCValue(4.0));
    adopt(nested, makeAlias(QStringLiteral("n1"), QStringLiteral("Y")));
    adopt(nested, makeAlias(QStringLiteral("n2"), QStringLiteral("X")));
    // Without children there is no span, so this one keeps its own start and duration and does not
    // count as an alias.
    adopt(shown, make<AliasSequence>(QStringLiteral("E"), 6, 1));
    adopt(shown, make(QStringLiteral("P"), 8, 1));
    doc.resetObjectIndex();
    const auto [stripID, layerID] = addStrip(QStringLiteral("Volume"), QStringLiteral("AS"));

    const ContainerEvents cards = canvas().events(stripID, layerID);
    struct Expected
    {
        const char *id;
        double start, duration, value;
        bool isFolded;
        qint64 childCount;
        bool isAlias;
        bool tinted;
    };
    // Only the first card has a tint, taken from the target's colour, since the alias stores none.
    const Expected expected[] = {
        {"a1", 3, 1.5, -9, false, 0, true, true}, // case A: absolute start and value of the target
        {"a2", 7, 2, 0, false, 0, false, false}, // case C: the target is not in the document
        {"a3", 0, 0, 0, false, 0, false, false}, // case C: no target named
        {"N", 2, 3, 4, true, 2, true, false}, // case B: the span of the nested targets
        {"E", 6, 1, 0, false, 0, false, false}, // case C: nothing resolved
        {"P", 8, 1, 0, false, 0, false, false}, // case C: an ordinary object
    };
    ASSERT_EQ(cards.size(), std::size(expected));
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const Expected &e = expected[i];
        const ContainerEvent &c = cards[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(c.id, QString::fromLatin1(e.id));
        EXPECT_DOUBLE_EQ(c.start, e.start);
        EXPECT_DOUBLE_EQ(c.duration, e.duration);
        EXPECT_DOUBLE_EQ(c.value, e.value);
        EXPECT_EQ(c.isFolded, e.isFolded);
        EXPECT_EQ(c.childCount, e.childCount);
        EXPECT_EQ(c.isAlias, e.isAlias);
        EXPECT_EQ(c.tint.has_value(), e.tinted);
        EXPECT_TRUE(c.risesOverTime);
        EXPECT_FALSE(c.locked);
        // A Volume layer fills none of these, so fields meant for other container types stay empty
        // for aliases too.
        EXPECT_FALSE(c.secondValue || c.autoShape || c.autoExp || c.autoTurns || c.text || c.font || c.boxHeight);
    }

    // Aliases inside an ordinary sequence are not resolved.
    const TesselObjectPtr ordinary = addRoot(make(QStringLiteral("O")));
    adopt(ordinary, makeAlias(QStringLiteral("o1"), QStringLiteral("T")));
    doc.resetObjectIndex();
    const auto ordinaryLayer = addStrip(QStringLiteral("Volume"), QStringLiteral("O"));
    const ContainerEvents plain = canvas().events(ordinaryLayer.first, ordinaryLayer.second);
    ASSERT_EQ(plain.size(), 1);
    EXPECT_FALSE(plain[0].isAlias);
    // The target starts at 3 s; a resolved card would show that instead of the alias's stored 0.
    EXPECT_EQ(plain[0].start, 0);
}

TEST_F(EventCardsTest, LocksAndMutesOfAliasesAndTheirTargets)
{
    const TesselObjectPtr world = addRoot(make(QStringLiteral("W")));
    const TesselObjectPtr mutedTarget = adopt(world, make(QStringLiteral("mutedTarget"), 0, 1));
    put(mutedTarget, "muted", TCValue(qint64(1)));
    adopt(world, make(QStringLiteral("plainTarget"), 1, 1));
    const TesselObjectPtr lockedTarget = adopt(world, make(QStringLiteral("lockedTarget"), 2, 1));
    put(lockedTarget, "locked", TCValue(true));

    const TesselObjectPtr shown = addRoot(make<AliasSequence>(QStringLiteral("AS")));
    adopt(shown, makeAlias(QStringLiteral("ofMuted"), QStringLiteral("mutedTarget")));
    put(adopt(shown, makeAlias(QStringLiteral("mutedAlias"), QStringLiteral("plainTarget"))), "muted",
        TCValue(qint64(1)));
    adopt(shown, makeAlias(QStringLiteral("ofLocked"), QStringLiteral("lockedTarget")));
    put(adopt(shown, makeAlias(QStringLiteral("lockedAlias"), QStringLiteral("plainTarget"))), "locked", TCValue(true));
    const TesselObjectPtr nested = adopt(shown, make<AliasSequence>(QStringLiteral("nestedLocked")));
    adopt(nested, makeAlias(QStringLiteral("n1"), QStringLiteral("plainTarget")));
    adopt(nested, makeAlias(QStringLiteral("n2"), QStringLiteral("lockedTarget")));
    doc.resetObjectIndex();
    const auto [stripID, layerID] = addStrip(QStringLiteral("Volume"), QStringLiteral("AS"));

    const ContainerEvents cards = canvas().events(stripID, layerID);
    struct Expected
    {
        const char *id;
        bool muted, locked;
    };
    // Muting comes from the target alone: the alias of a muted target is muted, while a mark on
    // the alias itself is ignored. A lock counts from either side. The nested sequence is locked
    // because one of its two targets is.
    for (const Expected &e :
        {Expected{"ofMuted", true, false}, Expected{"mutedAlias", false, false}, Expected{"ofLocked", false, true},
            Expected{"lockedAlias", false, true}, Expected{"nestedLocked", false, true}}) {
        const ContainerEvent *c = card(cards, QString::fromLatin1(e.id));
        ASSERT_NE(c, nullptr) << e.id;
        EXPECT_EQ(c->muted, e.muted) << e.id;
        EXPECT_EQ(c->locked, e.locked) << e.id;
    }
}

TEST_F(EventCardsTest, EveryCardOfAMutedSequenceIsMuted)
{
    struct Case
    {
        const char *what;
        bool grandparentMuted;
        TCValue parentMuted;
        bool cardsMuted;
    };
    // A muted parent or grandparent mutes the cards, and for the parent a flag works as well as
    // the number 1. The text "1" does not count, and an explicit 0 leaves them unmuted.
    const Case cases[] = {
        {"parent muted", false, TCValue(qint64(1)), true},
        {"grandparent muted", true, TCValue(), true},
        {"parent muted as a flag", false, TCValue(true), true},
        {"parent muted as text", false, TCValue("1"), false},
        {"parent explicitly unmuted", false, TCValue(qint64(0)), false},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Sequences of earlier rounds stay in the document, so a prefix per round keeps the ids
        // apart: R1G, R1P, R1a and R1b come first.
        const QString prefix = QStringLiteral("R%1").arg(++round);
        const TesselObjectPtr grandparent = addRoot(make(prefix + u'G'));
        if (c.grandparentMuted)
            put(grandparent, "muted", TCValue(qint64(1)));
        const TesselObjectPtr parent = adopt(grandparent, make(prefix + u'P'));
        if (!c.parentMuted.isNull())
            put(parent, "muted", c.parentMuted);
        // One card says 0 outright and the other says nothing; both have to follow the ancestors,
        // so a card cannot unmute itself.
        put(adopt(parent, make(prefix + QStringLiteral("a"))), "muted", TCValue(qint64(0)));
        adopt(parent, make(prefix + QStringLiteral("b")));
        doc.resetObjectIndex();
        const auto [stripID, layerID] = addStrip(QStringLiteral("Volume"), parent->uuid());
        const ContainerEvents cards = canvas().events(stripID, layerID);
        ASSERT_EQ(cards.size(), 2);
        for (const ContainerEvent &e : cards)
            EXPECT_EQ(e.muted, c.cardsMuted) << qPrintable(e.id);
    }
}

TEST_F(EventCardsTest, GlissandoCardsCarryTheirSecondPitchAndDirection)
{
    const TesselObjectPtr sequence = addRoot(make(QStringLiteral("G")));
    struct Case
    {
        const char *id;
        TCValue frequency, frequencyB, glissDir;
        double secondValue;
        bool rises;
    };
    // The second value is the pitch of `frequencyB`, where 440 Hz is 69 and an octave lower, 220
    // Hz, is 57. Without `frequencyB` it is the pitch of `frequency`, and without both it is
    // `pitchF`, here 60. A `glissDir` of 1 or -1 settles the direction. With 0, text or none, the
    // frequencies decide: 880 to 440 falls, though the 880 is stored as text, and equal ones count
    // as rising.
    const Case cases[] = {
        {"falling", TCValue(440.0), TCValue(220.0), TCValue(), 57, false},
        {"told to rise", TCValue(440.0), TCValue(220.0), TCValue(qint64(1)), 57, true},
        {"told to fall", TCValue(220.0), TCValue(440.0), TCValue(-1.0), 69, false},
        {"level", TCValue(220.0), TCValue(220.0), TCValue(qint64(0)), 57, true},
        {"rising", TCValue(220.0), TCValue(440.0), TCValue(), 69, true},
        {"no second frequency", TCValue(440.0), TCValue(), TCValue(), 69, true},
        {"frequency as text", TCValue("880"), TCValue(440.0), TCValue(), 69, false},
        {"no frequencies", TCValue(), TCValue(), TCValue(), 60, true},
        {"direction as text", TCValue(440.0), TCValue(220.0), TCValue("1"), 57, false},
    };
    for (const Case &c : cases) {
        const TesselObjectPtr child = adopt(sequence, make(QString::fromLatin1(c.id)));
        put(child, "pitchF", TCValue(60.0));
        // Null values are left out rather than stored, so rows with `TCValue()` test a missing
        // key.
        if (!c.frequency.isNull())
            put(child, "frequency", c.frequency);
        if (!c.frequencyB.isNull())
            put(child, "frequencyB", c.frequencyB);
        if (!c.glissDir.isNull())
            put(child, "glissDir", c.glissDir);
    }
    doc.resetObjectIndex();
    const auto [stripID, layerID] = addStrip(QStringLiteral("Glissando"), QStringLiteral("G"));
    const ContainerEvents cards = canvas().events(stripID, layerID);
    ASSERT_EQ(cards.size(), std::size(cases));
    for (const Case &c : cases) {
        const ContainerEvent *e = card(cards, QString::fromLatin1(c.id));
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->secondValue.has_value()) << c.id;
        // The pitch is computed from a frequency and may carry rounding, while `value` is the
        // stored 60 and is compared exactly.
        EXPECT_NEAR(*e->secondValue, c.secondValue, 1e-9) << c.id;
        EXPECT_EQ(e->risesOverTime, c.rises) << c.id;
        EXPECT_EQ(e->value, 60) << c.id;
    }

    // Other container types leave the range fields alone.
    const auto volume = addStrip(QStringLiteral("Volume"), QStringLiteral("G"));
    // The same children include falling ones, so `true` here shows that a Volume layer does not
    // work out a direction.
    for (const ContainerEvent &e : canvas().events(volume.first, volume.second)) {
        EXPECT_FALSE(e.secondValue.has_value());
        EXPECT_TRUE(e.risesOverTime);
    }
}

TEST_F(EventCardsTest, AnnotationCardsCarryTextBoxHeightAndResolvedFont)
{
    DocumentSettings &settings = doc.settings();
    settings.defaultFontName = QStringLiteral("DejaVu Sans");
    settings.defaultFontSize = 13;
    settings.defaultFontWeight = QStringLiteral("medium");
    settings.defaultFontItalic = true;
    settings.defaultFontColour = QString();

    const TesselObjectPtr sequence = addRoot(make(QStringLiteral("A")));
    // The weight is stored on the sequence, so children without a weight of their own show bold
    // instead of the document's medium.
    put(sequence, "fontWeight", TCValue("bold"));
    struct Case
    {
        const char *id;
        std::function<void(const TesselObjectPtr &)> prepare;
        std::optional<QString> text;
        std::optional<double> boxHeight;
        TesselEventFont font;
    };
    const auto font
        = [](std::optional<QString> name, double size, const char *weight, bool italic, std::optional<QString> colour) {
              return TesselEventFont{std::move(name), size, QString::fromLatin1(weight), italic, std::move(colour)};
          };
    const QString dejaVu = QStringLiteral("DejaVu Sans");
    // Box heights below 10 are raised to 10, so 4 becomes 10 and 30 stays; a height stored as text
    // gives none. A font size of 0 becomes 1, but a size stored as text, "20", falls back to the
    // document's 13. A number is no description, an integer 0 turns italic off, and the colour
    // text is passed on as stored.
    const Case cases[] = {
        {"low", [](const TesselObjectPtr &o) { put(o, "annotationHeight", TCValue(4.0)); }, std::nullopt, 10.0,
            font(dejaVu, 13, "bold", true, std::nullopt)},
        {"tall", [](const TesselObjectPtr &o) { put(o, "annotationHeight", TCValue(qint64(30))); }, std::nullopt, 30.0,
            font(dejaVu, 13, "bold", true, std::nullopt)},
        {"text height", [](const TesselObjectPtr &o) { put(o, "annotationHeight", TCValue("30")); }, std::nullopt,
            std::nullopt, font(dejaVu, 13, "bold", true, std::nullopt)},
        {"described",
            [](const TesselObjectPtr &o) {
                put(o, "description", TCValue("Hello"));
                put(o, "fontSize", TCValue(qint64(0)));
                put(o, "fontName", TCValue(""));
            },
            QStringLiteral("Hello"), std::nullopt, font(dejaVu, 1, "bold", true, std::nullopt)},
        {"own font",
            [](const TesselObjectPtr &o) {
                put(o, "description", TCValue(""));
                put(o, "fontName", TCValue("Serif"));
                put(o, "fontSize", TCValue(18.0));
                put(o, "fontItalic", TCValue(qint64(0)));
                put(o, "fontColour", TCValue("00FF00"));
            },
            QString(), std::nullopt, font(QStringLiteral("Serif"), 18, "bold", false, QStringLiteral("00FF00"))},
        {"empty own weight",
            [](const TesselObjectPtr &o) {
                put(o, "description", TCValue(qint64(5)));
                put(o, "fontWeight", TCValue(""));
                put(o, "fontSize", TCValue("20"));
            },
            std::nullopt, std::nullopt, font(dejaVu, 13, "medium", true, std::nullopt)},
    };
    for (const Case &c : cases)
        c.prepare(adopt(sequence, make(QString::fromLatin1(c.id))));
    doc.resetObjectIndex();
    const auto [stripID, layerID] = addStrip(QStringLiteral("Annotation"), QStringLiteral("A"));
    const ContainerEvents cards = canvas().events(stripID, layerID);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const ContainerEvent *e = card(cards, QString::fromLatin1(c.id));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->text, c.text);
        EXPECT_EQ(e->boxHeight, c.boxHeight);
        // An annotation card has a font even when the child stores none, since the document's
        // defaults fill in.
        ASSERT_TRUE(e->font.has_value());
        EXPECT_EQ(*e->font, c.font);
    }

    // Document defaults that are empty stay absent; set ones fill in.
    settings.defaultFontName = QString();
    settings.defaultFontColour = QStringLiteral("CC0000");
    // This object has no parent to take bold from, so the document's medium shows. The settings
    // are read at the call, so the changes just made count.
    const TesselEventFont fallback = canvas().resolvedEventFont(*make(QStringLiteral("lone")));
    EXPECT_EQ(fallback, font(std::nullopt, 13, "medium", true, QStringLiteral("CC0000")));
}

TEST_F(EventCardsTest, AutomationCardsReadTheShapeOfTheirValueKey)
{
    const TesselObjectPtr curve = addRoot(make(QStringLiteral("C")));
    const TesselObjectPtr both = adopt(curve, make(QStringLiteral("both")));
    // The two pairs of keys hold different values, so the cards show which pair was read.
    put(both, "panShape", TCValue("sCurve"));
    put(both, "autoShape", TCValue("power"));
    put(both, "panExp", TCValue(3.0));
    put(both, "autoExp", TCValue(2.0));
    const TesselObjectPtr autoOnly = adopt(curve, make(QStringLiteral("autoOnly")));
    put(autoOnly, "autoShape", TCValue("power"));
    put(autoOnly, "autoExp", TCValue(qint64(2)));
    const TesselObjectPtr illTyped = adopt(curve, make(QStringLiteral("illTyped")));
    put(illTyped, "autoShape", TCValue(qint64(1)));
    put(illTyped, "autoExp", TCValue("2"));
    doc.resetObjectIndex();

    const auto panning = addStrip(QStringLiteral("Panning"), QStringLiteral("C"));
    const auto automation = addStrip(QStringLiteral("Automation"), QStringLiteral("C"));
    struct Expected
    {
        const char *id;
        std::optional<QString> panShape;
        std::optional<double> panExp;
        std::optional<QString> autoShape;
        std::optional<double> autoExp;
    };
    // A Panning layer reads `panShape` and `panExp` and falls back to the `auto` keys, as
    // `autoOnly` shows. An Automation layer gives power and 2 for `both` because it passes over
    // the `pan` keys. A shape stored as a number or an exponent stored as text counts as missing.
    const Expected expected[] = {
        {"both", QStringLiteral("sCurve"), 3.0, QStringLiteral("power"), 2.0},
        {"autoOnly", QStringLiteral("power"), 2.0, QStringLiteral("power"), 2.0},
        {"illTyped", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    const ContainerEvents panCards = canvas().events(panning.first, panning.second);
    const ContainerEvents autoCards = canvas().events(automation.first, automation.second);
    for (const Expected &e : expected) {
        const ContainerEvent *pan = card(panCards, QString::fromLatin1(e.id));
        const ContainerEvent *plain = card(autoCards, QString::fromLatin1(e.id));
        ASSERT_TRUE(pan && plain) << e.id;
        EXPECT_EQ(pan->autoShape, e.panShape) << e.id;
        EXPECT_EQ(pan->autoExp, e.panExp) << e.id;
        EXPECT_EQ(plain->autoShape, e.autoShape) << e.id;
        EXPECT_EQ(plain->autoExp, e.autoExp) << e.id;
        EXPECT_FALSE(plain->autoTurns.has_value());
    }
}

/// Overwrites the stored cards so a later answer shows whether they were rebuilt.
void markCached(ContainerEvents &cards)
{
    // In a helper, a fatal assertion returns from the helper alone: it keeps `first()` from
    // running on an empty list, but the calling test goes on.
    ASSERT_FALSE(cards.isEmpty());
    cards.first().value = 999;
}

TEST_F(EventCardsTest, AliasSequenceLayersRebuildOnAnyEditRevision)
{
    const TesselObjectPtr ordinary = addRoot(make(QStringLiteral("R")));
    const TesselObjectPtr child = adopt(ordinary, make(QStringLiteral("r1"), 0, 1));
    const TesselObjectPtr other = addRoot(make(QStringLiteral("O")));
    const TesselObjectPtr target = adopt(other, make(QStringLiteral("o1"), 2, 1));
    const TesselObjectPtr aliases = addRoot(make<AliasSequence>(QStringLiteral("AS")));
    // The target lies under another root, so the alias sequence's own tree does not change when
    // the target does.
    adopt(aliases, makeAlias(QStringLiteral("a1"), QStringLiteral("o1")));
    doc.resetObjectIndex();
    const auto plainLayer = addStrip(QStringLiteral("Volume"), QStringLiteral("R"));
    const auto aliasLayer = addStrip(QStringLiteral("Volume"), QStringLiteral("AS"));
    const QString plainKey = plainLayer.first + u':' + plainLayer.second;
    const QString aliasKey = aliasLayer.first + u':' + aliasLayer.second;

    canvas().events(plainLayer.first, plainLayer.second);
    canvas().events(aliasLayer.first, aliasLayer.second);
    // The two calls above fill these entries. Checking for them first matters because indexing a
    // missing key would add an empty entry.
    ASSERT_TRUE(canvas().cachedInactiveEvents.contains(plainKey) && canvas().cachedInactiveEvents.contains(aliasKey));
    // An alias sequence records the document's edit revision because its cards depend on objects
    // outside its tree; an ordinary layer leaves it unset.
    EXPECT_EQ(canvas().cachedInactiveEvents[aliasKey].key.content.documentEdit, doc.editRevision);
    EXPECT_FALSE(canvas().cachedInactiveEvents[plainKey].key.content.documentEdit.has_value());

    // Unchanged keys answer the stored cards.
    markCached(canvas().cachedInactiveEvents[plainKey].events);
    markCached(canvas().cachedInactiveEvents[aliasKey].events);
    EXPECT_EQ(canvas().events(plainLayer.first, plainLayer.second).first().value, 999);
    EXPECT_EQ(canvas().events(aliasLayer.first, aliasLayer.second).first().value, 999);

    // An edit in another tree: only the alias sequence's cards follow it.
    target->setValueForKey(TCValue(4.0), TCKey("start"));
    ++doc.editRevision;
    EXPECT_EQ(canvas().events(plainLayer.first, plainLayer.second).first().value, 999);
    const ContainerEvents rebuilt = canvas().events(aliasLayer.first, aliasLayer.second);
    // The target stores no volume, so a rebuilt card shows 0 in place of the mark, and the start
    // is the new 4 s.
    EXPECT_EQ(rebuilt.first().value, 0);
    EXPECT_EQ(rebuilt.first().start, 4);

    // A change inside the shown tree rebuilds the ordinary layer too, and so does a new type.
    child->setValueForKey(TCValue(-5.0), TCKey("volume"));
    EXPECT_EQ(canvas().events(plainLayer.first, plainLayer.second).first().value, -5);
    markCached(canvas().cachedInactiveEvents[plainKey].events);
    QList<Strip> strips = doc.strips().strips();
    // No object changes here, so the rebuild comes from the layer's type, and the filled second
    // value shows that the new type was used.
    strips[0].layers[0].containerType = QStringLiteral("Glissando");
    doc.strips().setStrips(strips);
    const ContainerEvents retyped = canvas().events(plainLayer.first, plainLayer.second);
    EXPECT_NE(retyped.first().value, 999);
    EXPECT_TRUE(retyped.first().secondValue.has_value());

    // The active layer keeps its own cache by the same rule.
    activate(aliasLayer);
    // This call fills the active layer's cache, which has to hold cards before the next line
    // dereferences it.
    ASSERT_FALSE(canvas().events().isEmpty());
    markCached(*canvas().cachedEvents);
    EXPECT_EQ(canvas().events().first().value, 999);
    ++doc.editRevision;
    EXPECT_EQ(canvas().events().first().value, 0);
    activate(plainLayer);
    // The copy is taken before the mark goes in, so the last check compares true cards. It also
    // shows that marking the active cache did not reach the one kept per strip and layer.
    const ContainerEvents active = canvas().events();
    markCached(*canvas().cachedEvents);
    ++doc.editRevision;
    EXPECT_EQ(canvas().events().first().value, 999);
    EXPECT_EQ(active, canvas().events(plainLayer.first, plainLayer.second));
}

TEST_F(EventCardsTest, OneObjectOnTwoStripsKeepsTwoCardLists)
{
    const TesselObjectPtr sequence = addRoot(make(QStringLiteral("Q")));
    const TesselObjectPtr child = adopt(sequence, make(QStringLiteral("q1"), 0, 1));
    put(child, "volume", TCValue(-12.0));
    put(child, "pitchF", TCValue(60.0));
    doc.resetObjectIndex();
    const auto volume = addStrip(QStringLiteral("Volume"), QStringLiteral("Q"));
    const auto pitch = addStrip(QStringLiteral("Pitch"), QStringLiteral("Q"));
    // The strips are asked in turn and the first one again, so a list shared by object would give
    // 60 where -12 belongs.
    EXPECT_EQ(canvas().events(volume.first, volume.second).first().value, -12);
    EXPECT_EQ(canvas().events(pitch.first, pitch.second).first().value, 60);
    EXPECT_EQ(canvas().events(volume.first, volume.second).first().value, -12);
    ASSERT_EQ(canvas().cachedInactiveEvents.size(), 2);
    EXPECT_EQ(
        canvas().cachedInactiveEvents[volume.first + u':' + volume.second].key.valueKey, QStringLiteral("volume"));
    EXPECT_EQ(canvas().cachedInactiveEvents[pitch.first + u':' + pitch.second].key.valueKey, QStringLiteral("pitchF"));

    // The value key belongs to the strip: a second layer on the pitch strip reads pitch too.
    const QString second = addLayer(pitch.first, QStringLiteral("Volume"), QStringLiteral("Q"));
    EXPECT_EQ(canvas().events(pitch.first, second).first().value, 60);
}

TEST_F(EventCardsTest, DeletedObjectsGiveNoCardsButKeepTheirEntries)
{
    // `sequence` keeps the object alive after it is taken out of the document, so the null answers
    // below come from its absence in the tree and not from its destruction.
    const TesselObjectPtr sequence = addRoot(make(QStringLiteral("D")));
    adopt(sequence, make(QStringLiteral("d1"), 0, 1));
    const auto [stripID, layerID] = addStrip(QStringLiteral("Volume"), QStringLiteral("D"));
    activate({stripID, layerID});
    ASSERT_EQ(canvas().events(stripID, layerID).size(), 1);
    EXPECT_EQ(canvas().editedSequence(), sequence);
    ASSERT_TRUE(canvas().cachedSequence.has_value());

    doc.model().objects().clear();
    doc.resetObjectIndex();
    EXPECT_TRUE(canvas().events(stripID, layerID).isEmpty());
    const QString key = stripID + u':' + layerID;
    // The stored card is kept but not handed out, since the layer's id no longer finds an object.
    ASSERT_TRUE(canvas().cachedInactiveEvents.contains(key));
    EXPECT_EQ(canvas().cachedInactiveEvents[key].events.size(), 1);
    // Not brought back from the cache after it left the tree.
    EXPECT_EQ(canvas().editedSequence(), nullptr);
    EXPECT_FALSE(canvas().cachedSequence.has_value());
    EXPECT_TRUE(canvas().events().isEmpty());

    // A layer or strip that does not exist gives nothing and stores nothing.
    EXPECT_TRUE(canvas().events(stripID, QStringLiteral("nope")).isEmpty());
    EXPECT_TRUE(canvas().events(QStringLiteral("nope"), layerID).isEmpty());
    EXPECT_EQ(canvas().cachedInactiveEvents.size(), 1);
    EXPECT_EQ(canvas().layer(QStringLiteral("nope"), layerID), nullptr);
    ASSERT_NE(canvas().layer(stripID, layerID), nullptr);
    EXPECT_EQ(canvas().layer(stripID, layerID)->id, layerID);
}

TEST_F(EventCardsTest, WithoutAnActiveStripThereIsNothingToEdit)
{
    addRoot(make(QStringLiteral("Z")));
    addStrip(QStringLiteral("Volume"), QStringLiteral("Z"));
    doc.strips().setActiveStripID(std::nullopt);
    EXPECT_EQ(canvas().activeLayer(), nullptr);
    EXPECT_EQ(canvas().editedSequence(), nullptr);
    EXPECT_TRUE(canvas().events().isEmpty());
    // The empty answer gets a key as well, with no content and no sequence.
    ASSERT_TRUE(canvas().cachedEventsKey.has_value());
    EXPECT_FALSE(canvas().cachedEventsKey->content.has_value());
    EXPECT_FALSE(canvas().cachedEventsKey->sequenceID.has_value());
}

TEST(CanvasContentRevision, RootsMatchOnlyWhileTheyLive)
{
    TesselObjectPtr root = make(QStringLiteral("root"));
    const ContentRevision a{root, 3, std::nullopt};
    EXPECT_EQ(a, (ContentRevision{root, 3, std::nullopt}));
    EXPECT_NE(a, (ContentRevision{root, 4, std::nullopt}));
    // An unset edit revision is not the same as revision 0.
    EXPECT_NE(a, (ContentRevision{root, 3, qint64(0)}));
    // Another object with the same id does not match: roots are compared by object, not by id.
    EXPECT_NE(a, (ContentRevision{make(QStringLiteral("root")), 3, std::nullopt}));
    const ContentRevision b = a;
    // The last owner lets go here, so the revisions do not keep the root alive. From then on even
    // two copies of one revision differ, and a key left from a freed object cannot match one made
    // later at the same address.
    root.reset();
    EXPECT_NE(a, b);
}

} // namespace
