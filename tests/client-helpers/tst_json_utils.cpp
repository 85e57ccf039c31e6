/*
 * Feeds small literal inputs to the client's JSON, MD5 and key-value helpers and compares the
 * results. Most tests are table-driven: a slot ending in _data fills rows, and the slot of the
 * same name runs once per row and fetches the columns by name. JSON inputs are parsed with Jansson
 * and held by a small owner until the test returns. The expectations fix above all what happens to
 * unfitting input, which yields a neutral value, is left out or stops the parser.
 */
#include <QtTest>

#include "client/utils/json-utils.h"
#include "client/utils/key-value-lines.h"
#include "client/utils/md5-hex.h"
#include "tests/support/qt-test-main.h"

namespace {

// Owns a parsed JSON text for one test.
struct Json {
    // JSON_DECODE_ANY also admits texts whose top level is no object or array. A text that does
    // not parse leaves value null, which json_decref() ignores.
    explicit Json(const char *text) : value(json_loads(text, JSON_DECODE_ANY, nullptr)) {}
    ~Json() { json_decref(value); }
    // A copy would hold the same pointer and drop the one reference a second time.
    Json(const Json &) = delete;
    Json &operator=(const Json &) = delete;
    json_t *value;
};

// One member per JSON type, plus the cases that tempt a loose conversion: 1 and 0 beside true and
// false, the word "true", and 1099511627776, which is 2^40 and does not fit 32 bits.
const char kObject[] = R"({"s": "Zürich", "i": 42, "big": 1099511627776, "one": 1, "zero": 0,
    "t": true, "f": false, "r": 2.5, "word": "true", "n": null, "o": {"x": "inner"}})";

// Gets the caller's list through the untyped data pointer. The pair is recorded before the key is
// looked at, so the pair that ends the parse is still in the list.
bool collectPair(void *data, const char *key, const char *value)
{
    auto *pairs = static_cast<QStringList *>(data);
    *pairs << QStringLiteral("%1=%2").arg(key, value);
    return QString::fromUtf8(key) != QLatin1String("stop");
}

} // namespace

class TestJsonUtils : public QObject
{
    Q_OBJECT

private slots:
    void getters_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<QString>("string");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<bool>("flag");
        // A getter converts little. getBool() accepts true and non-zero integers, but neither 2.5
        // nor the word "true"; getLong() gives 0 for true and for reals. Null and missing members
        // give the same results.
        QTest::newRow("string") << QByteArray("s") << QStringLiteral("Zürich") << qint64(0) << false;
        QTest::newRow("integer") << QByteArray("i") << QString() << qint64(42) << true;
        QTest::newRow("64-bit") << QByteArray("big") << QString() << (qint64(1) << 40) << true;
        QTest::newRow("one") << QByteArray("one") << QString() << qint64(1) << true;
        QTest::newRow("zero") << QByteArray("zero") << QString() << qint64(0) << false;
        QTest::newRow("true") << QByteArray("t") << QString() << qint64(0) << true;
        QTest::newRow("false") << QByteArray("f") << QString() << qint64(0) << false;
        QTest::newRow("real") << QByteArray("r") << QString() << qint64(0) << false;
        QTest::newRow("word true") << QByteArray("word") << QStringLiteral("true") << qint64(0) << false;
        QTest::newRow("null") << QByteArray("n") << QString() << qint64(0) << false;
        QTest::newRow("missing") << QByteArray("nope") << QString() << qint64(0) << false;
    }

    void getters()
    {
        QFETCH(QByteArray, member);
        QFETCH(QString, string);
        QFETCH(qint64, number);
        QFETCH(bool, flag);
        // Declared before the wrapper and so destroyed after it; the parsed tree outlives its
        // reader.
        Json json(kObject);
        const JsonWrapper wrapper(json.value);
        // QString's comparison treats null and empty as equal, so the QString() in the rows does
        // not demand a null string.
        QCOMPARE(wrapper.getString(member.constData()), string);
        QCOMPARE(wrapper.getLong(member.constData()), number);
        QCOMPARE(wrapper.getBool(member.constData()), flag);

        // A wrapper around nothing answers like one whose member is missing, which lets callers
        // chain getObject() without checks.
        const JsonWrapper empty;
        QVERIFY(empty.getString(member.constData()).isEmpty());
        QCOMPARE(empty.getLong(member.constData()), qint64(0));
        QVERIFY(!empty.getBool(member.constData()));
    }

    void getObjectOnlyForObjects()
    {
        Json json(kObject);
        const JsonWrapper wrapper(json.value);
        QCOMPARE(wrapper.getObject("o").getString("x"), QStringLiteral("inner"));
        // A member of another type and a missing one both give a wrapper holding null.
        QVERIFY(!wrapper.getObject("s").json());
        QVERIFY(!wrapper.getObject("missing").json());
        QVERIFY(!JsonWrapper().getObject("o").json());
    }

    void mapFromJSONConvertsByType()
    {
        Json json(R"({"s": "x", "i": 1099511627776, "r": 0.5, "b": false, "n": null,
                      "o": {}, "a": [1, null, "y", [true], {"k": null}]})");
        const QVariantMap map = mapFromJSON(json.value, nullptr);
        // The map sorts its keys. "n" is gone because a null member gets no entry, while the empty
        // object "o" keeps one.
        QCOMPARE(map.keys(), QStringList({"a", "b", "i", "o", "r", "s"}));
        QCOMPARE(map["s"], QVariant(QStringLiteral("x")));
        // The type is checked on its own, since toLongLong() would convert other number types as
        // well.
        QCOMPARE(map["i"].typeId(), QMetaType::LongLong);
        QCOMPARE(map["i"].toLongLong(), qint64(1) << 40);
        QCOMPARE(map["r"], QVariant(0.5));
        QCOMPARE(map["b"], QVariant(false));
        QCOMPARE(map["o"], QVariant(QVariantMap()));
        // Five elements become four: the null is dropped and what follows moves up. The object
        // {"k": null} stays, as an empty map.
        const QVariantList expected{qint64(1), QStringLiteral("y"), QVariantList{true}, QVariantMap()};
        QCOMPARE(map["a"].toList(), expected);
    }

    void nullOnlyObjectGivesEmptyMap()
    {
        Json json(R"({"n": null})");
        QVERIFY(mapFromJSON(json.value).isEmpty());
        QVERIFY(mapFromJSON(nullptr).isEmpty());
        QVERIFY(listFromJSON(nullptr).isEmpty());
    }

    void mapToJSONString_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<QString>("json");
        // Inserted as b, a but written as a, b: the order comes from the map's sorted keys.
        QTest::newRow("int and text in key order")
            << QVariantMap{{"b", QStringLiteral("x")}, {"a", 3}} << QStringLiteral(R"({"a": 3, "b": "x"})");
        // Only int and QString values are written. The qint64 5 would fit an int but is left out
        // for its type.
        QTest::newRow("other types left out")
            << QVariantMap{{"flag", true}, {"big", qint64(5)}, {"d", 1.5}, {"l", QVariantList{1}},
                           {"keep", 1}}
            << QStringLiteral(R"({"keep": 1})");
        // QString() is null and QString("") is merely empty; the difference decides whether the
        // key appears.
        QTest::newRow("null text left out, empty kept")
            << QVariantMap{{"null", QString()}, {"empty", QString("")}} << QStringLiteral(R"({"empty": ""})");
        QTest::newRow("escaped and unicode")
            << QVariantMap{{"q", QStringLiteral("\"ä\"\n")}} << QStringLiteral("{\"q\": \"\\\"ä\\\"\\n\"}");
        QTest::newRow("empty") << QVariantMap() << QStringLiteral("{}");
    }

    void mapToJSONString()
    {
        QFETCH(QVariantMap, map);
        QFETCH(QString, json);
        // Without the leading :: the name would find this slot, which takes no arguments.
        QCOMPARE(::mapToJSONString(map), json);
    }

    void md5Hex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digest");
        QTest::newRow("empty") << QString() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
        // The umlaut is two bytes in UTF-8 (C3 A4) and one in Latin-1, so this digest shows which
        // bytes are hashed.
        QTest::newRow("utf-8 bytes") << QStringLiteral("ä") << QStringLiteral("8419b71c87a225a2c70b50486fbee545");
    }

    void md5Hex()
    {
        QFETCH(QString, text);
        QFETCH(QString, digest);
        QCOMPARE(::md5Hex(text), digest);
    }

    void parseKeyValuePairs_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("pairs");
        // Only the first blank of a line separates: "k2 v 2 with blanks" gives the key "k2" and
        // the value "v 2 with blanks".
        QTest::newRow("empty lines between")
            << QByteArray("\nk1 v1\n\n\nk2 v 2 with blanks\n") << true << QStringList({"k1=v1", "k2=v 2 with blanks"});
        QTest::newRow("no final line feed") << QByteArray("k v") << true << QStringList({"k=v"});
        QTest::newRow("empty value") << QByteArray("k \n") << true << QStringList({"k="});
        // The faulty line ends the parse with false. "a 1" has already been delivered by then, and
        // "c 3" is never reached.
        QTest::newRow("line without blank")
            << QByteArray("a 1\nbroken\nc 3") << false << QStringList({"a=1"});
        QTest::newRow("callback stops") << QByteArray("stop now\nnext 1") << false << QStringList({"stop=now"});
        // No lines at all count as success.
        QTest::newRow("nothing") << QByteArray("") << true << QStringList();
    }

    void parseKeyValuePairs()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, result);
        QFETCH(QStringList, pairs);
        QStringList seen;
        // The parser takes a writable buffer; data() detaches this copy, so the fetched row stays
        // untouched.
        QByteArray buffer = text;
        QCOMPARE(::parseKeyValuePairs(buffer.data(), collectPair, &seen), result);
        QCOMPARE(seen, pairs);
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestJsonUtils)
#include "tst_json_utils.moc"
