// The property-list object layer: kinds, dictionary semantics, copies.

#include "plist/cfobject.h"

#include <QTest>

#include <cmath>
#include <limits>

// Registering the reference types with the meta-type system lets QTest data columns hold them,
// which typeDescription_data and numberConversions_data rely on.
Q_DECLARE_METATYPE(CFObjectRef)
Q_DECLARE_METATYPE(CFNumberRef)

class TestCFObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typeDescription_data();
    void typeDescription();
    void castsAnswerNullForOtherKinds();
    void mutableCastNeedsAMutableObject();
    void setReplacesInPlaceAddKeepsExisting();
    void insertionOrderSurvivesRemoval();
    void everySizeKeepsOrderAndFindsKeys_data();
    void everySizeKeepsOrderAndFindsKeys();
    void snapshotsStayStableWhileChanging();
    void copiesAreIndependent();
    void equalityOfDictionariesIgnoresOrder();
    void numberConversions_data();
    void numberConversions();
    void dataKeepsEveryByte();
    void arrayIndexOutOfRangeIsNull();
};

// The immutable and mutable arrays both report "CFArray", and both dictionary forms report
// "CFDictionary". The description therefore names the kind of value, never whether it can be
// changed.
void TestCFObject::typeDescription_data()
{
    QTest::addColumn<CFObjectRef>("object");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("isDictionary");

    QTest::newRow("string") << CFObjectRef(CFString::create(QStringLiteral("x"))) << QStringLiteral("CFString") << false;
    QTest::newRow("boolean") << CFObjectRef(CFBoolean::create(true)) << QStringLiteral("CFBoolean") << false;
    QTest::newRow("integer") << CFObjectRef(CFNumber::create(qint64(1))) << QStringLiteral("CFNumber") << false;
    QTest::newRow("float") << CFObjectRef(CFNumber::createFloat(2.5f)) << QStringLiteral("CFNumber") << false;
    QTest::newRow("date") << CFObjectRef(CFDate::create(QDateTime::currentDateTimeUtc())) << QStringLiteral("CFDate") << false;
    QTest::newRow("data") << CFObjectRef(CFData::create("x")) << QStringLiteral("CFData") << false;
    QTest::newRow("array") << CFObjectRef(CFArray::create()) << QStringLiteral("CFArray") << false;
    QTest::newRow("mutable array") << CFObjectRef(CFMutableArray::create()) << QStringLiteral("CFArray") << false;
    // copy() of a mutable dictionary yields the immutable form, which is how this table obtains a
    // plain CFDictionary.
    QTest::newRow("dictionary") << CFObjectRef(CFMutableDictionary::create()->copy()) << QStringLiteral("CFDictionary") << true;
    QTest::newRow("mutable dictionary") << CFObjectRef(CFMutableDictionary::create()) << QStringLiteral("CFDictionary") << true;
}

void TestCFObject::typeDescription()
{
    QFETCH(CFObjectRef, object);
    QFETCH(QString, description);
    QFETCH(bool, isDictionary);
    QCOMPARE(object->typeDescription(), description);
    // Three ways of asking "is this a dictionary" must agree on every row: the description, typeID
    // compared with CFDictionaryGetTypeID, and cf_cast.
    QCOMPARE(object->typeID() == CFDictionaryGetTypeID(), isDictionary);
    QCOMPARE(cf_cast<CFDictionary>(object) != nullptr, isDictionary);
}

// cf_cast returns null for every kind except its own and for a null reference, so callers can test
// the result instead of checking the kind first.
void TestCFObject::castsAnswerNullForOtherKinds()
{
    const CFObjectRef text = CFString::create(QStringLiteral("1"));
    QVERIFY(cf_cast<CFString>(text));
    QVERIFY(!cf_cast<CFNumber>(text));
    QVERIFY(!cf_cast<CFBoolean>(text));
    QVERIFY(!cf_cast<CFArray>(text));
    QVERIFY(!cf_cast<CFDictionary>(text));
    QVERIFY(!cf_cast<CFString>(CFObjectRef()));

    auto dict = CFMutableDictionary::create();
    dict->setString(QStringLiteral("s"), QStringLiteral("v"));
    // The typed dictionary getters follow the same rule: a key holding another kind and a missing
    // key both give null.
    QVERIFY(!dict->numberValue(QStringLiteral("s")));
    QVERIFY(!dict->stringValue(QStringLiteral("absent")));
    QVERIFY(!dict->value(QStringLiteral("absent")));
    QCOMPARE(dict->stringValue(QStringLiteral("s"))->value(), QStringLiteral("v"));
}

// A cast to a mutable type succeeds only on an object that is actually mutable. copy() drops
// mutability and mutableCopy() gives it back, for dictionaries and arrays alike.
void TestCFObject::mutableCastNeedsAMutableObject()
{
    auto mutableDict = CFMutableDictionary::create();
    QVERIFY(cf_cast<CFMutableDictionary>(CFObjectRef(mutableDict)));
    QVERIFY(!cf_cast<CFMutableDictionary>(CFObjectRef(mutableDict->copy())));
    QVERIFY(cf_cast<CFMutableDictionary>(CFObjectRef(mutableDict->copy()->mutableCopy())));
    QVERIFY(!cf_cast<CFMutableArray>(CFObjectRef(CFArray::create())));
    QVERIFY(cf_cast<CFMutableArray>(CFObjectRef(CFArray::create()->mutableCopy())));
}

void TestCFObject::setReplacesInPlaceAddKeepsExisting()
{
    auto dict = CFMutableDictionary::create();
    dict->setString(QStringLiteral("a"), QStringLiteral("1"));
    dict->setString(QStringLiteral("b"), QStringLiteral("2"));

    // setString on an existing key replaces the value in place. The count stays 2 and the key
    // order stays a, b.
    dict->setString(QStringLiteral("a"), QStringLiteral("replaced"));
    QCOMPARE(dict->count(), 2);
    QCOMPARE(dict->stringValue(QStringLiteral("a"))->value(), QStringLiteral("replaced"));
    QCOMPARE(dict->keys(), (QVector<QString>{QStringLiteral("a"), QStringLiteral("b")}));

    // addValue inserts only a new key. For a key already present it returns false and leaves the
    // old value alone.
    QVERIFY(!dict->addValue(QStringLiteral("b"), CFString::create(QStringLiteral("ignored"))));
    QCOMPARE(dict->stringValue(QStringLiteral("b"))->value(), QStringLiteral("2"));
    QVERIFY(dict->addValue(QStringLiteral("c"), CFString::create(QStringLiteral("3"))));
    QCOMPARE(dict->count(), 3);
    QCOMPARE(dict->stringValue(QStringLiteral("c"))->value(), QStringLiteral("3"));
}

void TestCFObject::insertionOrderSurvivesRemoval()
{
    auto dict = CFMutableDictionary::create();
    const QStringList names{QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("mid"), QStringLiteral("beta")};
    for (qsizetype i = 0; i < names.size(); ++i)
        dict->setNumber(names.at(i), i);

    // Removing "alpha" and setting it again appends it at the end, giving zeta, mid, beta, alpha
    // rather than the original position.
    dict->removeValue(QStringLiteral("alpha"));
    dict->setNumber(QStringLiteral("alpha"), 9);
    QCOMPARE(dict->keys(), (QVector<QString>{QStringLiteral("zeta"), QStringLiteral("mid"), QStringLiteral("beta"), QStringLiteral("alpha")}));
    // The index must follow the shifted entries: every lookup still finds its own value.
    QCOMPARE(dict->numberValue(QStringLiteral("zeta"))->toInt64(), 0);
    // "mid" was stored as 2 at position 2. After the removal it sits at position 1, and the lookup
    // must still return 2.
    QCOMPARE(dict->numberValue(QStringLiteral("mid"))->toInt64(), 2);
    QCOMPARE(dict->numberValue(QStringLiteral("beta"))->toInt64(), 3);
    QCOMPARE(dict->numberValue(QStringLiteral("alpha"))->toInt64(), 9);
    // entryAt counts positions in insertion order, so after the removal index 1 is "mid".
    QCOMPARE(dict->entryAt(1).first, QStringLiteral("mid"));
}

// Small dictionaries are searched key by key, larger ones through an index
// built once they outgrow CFDictionary::IndexFrom entries and dropped when
// they shrink back: both kinds, and the steps between them, must behave alike.
void TestCFObject::everySizeKeepsOrderAndFindsKeys_data()
{
    // The sizes sit on both sides of CFDictionary::IndexFrom. The rows therefore cover the linear
    // search, building the index, using it, and dropping it when removals cross the threshold.
    QTest::addColumn<int>("size");
    QTest::newRow("1") << 1;
    QTest::newRow("IndexFrom - 1") << int(CFDictionary::IndexFrom - 1);
    QTest::newRow("IndexFrom") << int(CFDictionary::IndexFrom);
    QTest::newRow("IndexFrom + 1") << int(CFDictionary::IndexFrom + 1);
    QTest::newRow("IndexFrom + 2") << int(CFDictionary::IndexFrom + 2);
    QTest::newRow("200") << 200;
}

void TestCFObject::everySizeKeepsOrderAndFindsKeys()
{
    QFETCH(int, size);
    // Keys in no sorted order, some a prefix of others ("k1", "k10").
    QVector<QString> keys;
    for (int i = 0; i < size; ++i)
        keys.append(QStringLiteral("k%1").arg((i * 7) % size + 1));
    auto dict = CFMutableDictionary::create();
    for (int i = 0; i < size; ++i)
        dict->setNumber(keys.at(i), i);
    // check verifies four things: the key order matches the list; every key is found; each lookup
    // returns the same object as the entry at that position; and k0 and k(size + 1) are absent,
    // since generated keys run from k1 to k(size).
    const auto check = [&](const CFDictionary& d) {
        QCOMPARE(d.keys(), keys);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QVERIFY2(d.containsKey(keys.at(i)), qPrintable(keys.at(i)));
            QCOMPARE(d.value(keys.at(i)), d.entryAt(i).second);
        }
        QVERIFY(!d.containsKey(QStringLiteral("k0")));
        QVERIFY(!d.value(QStringLiteral("k%1").arg(size + 1)));
    };
    check(*dict);
    // The immutable copy must hold the same order and answer the same lookups as the original.
    check(*dict->copy());
    QVERIFY(dict->copy()->equals(*dict));

    // Replacing keeps the place; adding an existing key changes nothing.
    const QString middle = keys.at(size / 2);
    // Replacing the middle key must leave it at index size / 2, whether a linear search or the
    // index finds it.
    dict->setString(middle, QStringLiteral("replaced"));
    QCOMPARE(dict->entryAt(size / 2).first, middle);
    QCOMPARE(dict->stringValue(middle)->value(), QStringLiteral("replaced"));
    // addValue refuses an existing key even when the new value is of another kind.
    QVERIFY(!dict->addValue(middle, CFBoolean::create(true)));
    QCOMPARE(dict->stringValue(middle)->value(), QStringLiteral("replaced"));
    check(*dict);

    // Removing (down across the index threshold) keeps the order of the rest.
    dict->removeValue(middle);
    // The expected list is updated in step with the dictionary so that check still applies.
    keys.removeAt(size / 2);
    check(*dict);
    // With size 1 the list is already empty after the middle key is removed, so the removal of the
    // first key is skipped.
    if (!keys.isEmpty()) {
        dict->removeValue(keys.first());
        keys.removeFirst();
        check(*dict);
    }
    // Re-adding a removed key places it last, as in insertionOrderSurvivesRemoval.
    dict->setNumber(middle, -1);
    keys.append(middle);
    check(*dict);
    QCOMPARE(dict->numberValue(middle)->toInt64(), -1);
    // mutableCopy must rebuild the same order and lookups from the changed dictionary.
    check(*dict->mutableCopy());
}

void TestCFObject::snapshotsStayStableWhileChanging()
{
    auto dict = CFMutableDictionary::create();
    for (int i = 0; i < 5; ++i)
        dict->setNumber(QString::number(i), i);

    // keys() and values() return snapshots, and later changes to the dictionary must neither alter
    // nor invalidate them.
    const QVector<QString> keys = dict->keys();
    const QVector<CFObjectRef> values = dict->values();
    // Change the dictionary while walking the snapshot, as a reader that
    // converts entries in place would.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // Each pass removes one original key and adds one "-new" key. The count stays at 5 and key
        // "0" ends up gone.
        dict->removeValue(keys.at(i));
        dict->setString(keys.at(i) + QStringLiteral("-new"), QStringLiteral("x"));
        // The snapshot still holds number i even though its entry has left the dictionary, so the
        // values in it stay alive.
        QCOMPARE(cf_cast<CFNumber>(values.at(i))->toInt64(), i);
    }
    QCOMPARE(keys.size(), 5);
    QCOMPARE(keys.first(), QStringLiteral("0"));
    QCOMPARE(dict->count(), 5);
    QVERIFY(!dict->containsKey(QStringLiteral("0")));

    auto array = CFMutableArray::create();
    array->append(CFBoolean::create(true));
    const QVector<CFObjectRef> items = array->values();
    array->append(CFBoolean::create(false));
    array->removeAt(0);
    // The array snapshot keeps its single true element after the array gains one element and loses
    // the first.
    QCOMPARE(items.size(), 1);
    QVERIFY(cf_cast<CFBoolean>(items.at(0))->value());
}

void TestCFObject::copiesAreIndependent()
{
    auto inner = CFMutableDictionary::create();
    inner->setString(QStringLiteral("k"), QStringLiteral("source"));
    auto list = CFMutableArray::create();
    list->append(CFString::create(QStringLiteral("item")));
    auto source = CFMutableDictionary::create();
    source->setValue(QStringLiteral("inner"), inner);
    source->setValue(QStringLiteral("list"), list);

    // Both copies are deep: nested dictionaries and arrays are duplicated rather than shared with
    // the source.
    const CFMutableDictionaryRef mutableCopy = source->mutableCopy();
    const CFDictionaryRef copy = source->copy();
    QVERIFY(mutableCopy->equals(*source));
    QVERIFY(copy->equals(*source));

    // A nested dictionary of the copy is an object of its own.
    auto copiedInner = cf_cast<CFMutableDictionary>(mutableCopy->value(QStringLiteral("inner")));
    QVERIFY(copiedInner);
    // Different pointers show that the nested dictionary was duplicated, not referenced a second
    // time.
    QVERIFY(copiedInner != inner);
    copiedInner->setString(QStringLiteral("k"), QStringLiteral("changed in copy"));
    // The copied list is mutable here, so cf_cast to CFMutableArray succeeds without a null check.
    cf_cast<CFMutableArray>(mutableCopy->value(QStringLiteral("list")))->append(CFString::create(QStringLiteral("more")));
    mutableCopy->setString(QStringLiteral("top"), QStringLiteral("added"));
    QCOMPARE(inner->stringValue(QStringLiteral("k"))->value(), QStringLiteral("source"));
    QCOMPARE(list->count(), 1);
    QVERIFY(!source->containsKey(QStringLiteral("top")));

    // And the other way round: changing the source leaves both copies alone.
    inner->setString(QStringLiteral("k"), QStringLiteral("changed in source"));
    list->removeAt(0);
    // Changes made to the source after copying never reach the immutable copy, nested levels
    // included.
    QCOMPARE(copy->dictionaryValue(QStringLiteral("inner"))->stringValue(QStringLiteral("k"))->value(), QStringLiteral("source"));
    QCOMPARE(copy->arrayValue(QStringLiteral("list"))->count(), 1);
    QCOMPARE(copiedInner->stringValue(QStringLiteral("k"))->value(), QStringLiteral("changed in copy"));
}

void TestCFObject::equalityOfDictionariesIgnoresOrder()
{
    auto a = CFMutableDictionary::create();
    a->setNumber(QStringLiteral("x"), 1);
    a->setReal(QStringLiteral("y"), 2.0);
    auto b = CFMutableDictionary::create();
    b->setReal(QStringLiteral("y"), 2.0);
    b->setNumber(QStringLiteral("x"), 1);
    // equals compares entries by key and value contents, so the two insertion orders make no
    // difference.
    QVERIFY(a->equals(*b));
    b->setNumber(QStringLiteral("x"), 2);
    QVERIFY(!a->equals(*b));
    // An array is never equal to a dictionary, even when both are empty.
    QVERIFY(!a->equals(*CFArray::create()));
}

// toInt32 truncates toward zero and clamps to the qint32 range, and NaN gives 0. Float inputs are
// kept in single precision, so the expected doubles are written as double(-3.9f) rather than -3.9.
void TestCFObject::numberConversions_data()
{
    QTest::addColumn<CFNumberRef>("number");
    QTest::addColumn<double>("asDouble");
    QTest::addColumn<qint32>("asInt32");

    constexpr qint32 max32 = std::numeric_limits<qint32>::max();
    constexpr qint32 min32 = std::numeric_limits<qint32>::min();
    QTest::newRow("float 24.5") << CFNumber::createFloat(24.5f) << 24.5 << 24;
    QTest::newRow("float -3.9 truncates") << CFNumber::createFloat(-3.9f) << double(-3.9f) << -3;
    QTest::newRow("float keeps single precision") << CFNumber::createFloat(0.1f) << double(0.1f) << 0;
    QTest::newRow("integer above 32 bits clamps") << CFNumber::create(qint64(1) << 40) << 1099511627776.0 << max32;
    QTest::newRow("integer below 32 bits clamps") << CFNumber::create(-(qint64(1) << 40)) << -1099511627776.0 << min32;
    QTest::newRow("huge real clamps") << CFNumber::create(1e300) << 1e300 << max32;
    QTest::newRow("nan is 0") << CFNumber::create(std::numeric_limits<double>::quiet_NaN()) << std::numeric_limits<double>::quiet_NaN() << 0;
}

void TestCFObject::numberConversions()
{
    QFETCH(CFNumberRef, number);
    QFETCH(double, asDouble);
    QFETCH(qint32, asInt32);
    // NaN never compares equal to itself, so QCOMPARE cannot be used and std::isnan is checked
    // instead.
    if (std::isnan(asDouble))
        QVERIFY(std::isnan(number->toDouble()));
    else
        QCOMPARE(number->toDouble(), asDouble);
    QCOMPARE(number->toInt32(), asInt32);
}

void TestCFObject::dataKeepsEveryByte()
{
    QByteArray bytes;
    // All 256 byte values are stored, zero included, so nothing may stop at a NUL byte.
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    const CFDataRef data = CFData::create(bytes);
    QCOMPARE(data->bytes(), bytes);
    QCOMPARE(data->bytes().size(), 256);
}

void TestCFObject::arrayIndexOutOfRangeIsNull()
{
    const CFArrayRef array = CFArray::create({CFBoolean::create(true)});
    QVERIFY(array->valueAt(0));
    // An index past the end or below zero gives null rather than asserting.
    QVERIFY(!array->valueAt(1));
    QVERIFY(!array->valueAt(-1));
}

QTEST_GUILESS_MAIN(TestCFObject)
#include "tst_cfobject.moc"
