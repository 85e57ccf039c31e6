/*
 * Reads and writes single values of the key store through RegElement and manages the applet's
 * start at log-on. The free read functions build a temporary element, test that the value exists
 * and only then read it, so a missing value can be told from an empty one. The preconfigure
 * functions stack two such reads, the user's root before the machine's. Text crosses into the C
 * interfaces as UTF-8, and what those return is copied into Qt types before it is released.
 */
#include "client/utils/registry.h"

#include <QByteArray>

#include <glib.h>

#include "client/utils/brand.h"
#include "client/utils/paths.h"
#include "platform/autostart.h"

namespace {

// Expanded strings longer than this (terminating zero included) are kept
// unexpanded, as the registry reader does with its MAX_PATH buffer.
constexpr int kExpandLimit = 260;

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// Both getAutoStart and setAutoStart build the entry name here; if they differed, the state read
// would not be the state set.
QString autoStartEntry()
{
    return getBrand() + QStringLiteral("-applet");
}

QString expandedOrRaw(const QString &text)
{
    const QString expanded = expandVars(text);
    // The added 1 stands for the terminating zero: an expansion of 259 characters is used, one of
    // 260 is dropped in favour of the raw text.
    return expanded.size() + 1 <= kExpandLimit ? expanded : text;
}

// Reads the element when its value exists; reports presence through found.
bool readIfPresent(RegElement &element, bool *found)
{
    // The test comes first because read() reports nothing: after it, an absent value looks the
    // same as an empty string or a 0.
    const bool present = element.exists();
    if (found)
        *found = present;
    if (present)
        element.read();
    return present;
}

QString runningExecutable()
{
    // The link names the binary this process really runs, whatever argv[0] says. A failed read
    // gives a null path, which becomes an empty string.
    char *path = g_file_read_link("/proc/self/exe", nullptr);
    const QString result = path ? QString::fromUtf8(path) : QString();
    g_free(path);
    return result;
}

} // namespace

RegElement::RegElement(HKEY root, const QString &key, const QString &name, const QString &value,
                       bool expand)
    : mRoot(root), mKey(key), mName(name), mStringValue(value),
      mType(expand ? REG_EXPAND_SZ : REG_SZ)
{
}

RegElement::RegElement(HKEY root, const QString &key, const QString &name, quint32 value)
    : mRoot(root), mKey(key), mName(name), mDwordValue(value), mType(REG_DWORD)
{
}

int RegElement::add()
{
    // value.text only points into this array, so the array has to live until the store call has
    // returned.
    const QByteArray text = utf8(mStringValue);
    DrovKeyValue value;
    // Expandable text is stored as plain text; reads expand both kinds.
    value.type = (mType == REG_SZ || mType == REG_EXPAND_SZ) ? REG_SZ : REG_DWORD;
    value.text = const_cast<char *>(text.constData());
    value.number = mDwordValue;
    return drov_key_store_set(mRoot, utf8(mKey).constData(), utf8(mName).constData(), &value);
}

void RegElement::read()
{
    // Old contents go first, so a failed lookup leaves an empty string and 0 rather than stale
    // data. The type keeps its earlier value in that case.
    mStringValue.clear();
    mDwordValue = 0;
    DrovKeyValue value;
    if (drov_key_store_get(mRoot, utf8(mKey).constData(), utf8(mName).constData(), &value) < 0)
        return;
    mType = value.type;
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ)
        mStringValue = expandedOrRaw(QString::fromUtf8(value.text));
    else if (value.type == REG_DWORD)
        mDwordValue = value.number;
    // The text belongs to the fetched value and is released here, after the copy above. A type
    // other than the three handled leaves both the string and the number empty.
    drov_key_value_clear(&value);
}

void RegElement::remove()
{
    drov_key_store_delete_value(mRoot, utf8(mKey).constData(), utf8(mName).constData());
}

bool RegElement::exists() const
{
    DrovKeyValue value;
    const bool found =
        drov_key_store_get(mRoot, utf8(mKey).constData(), utf8(mName).constData(), &value) == 0;
    drov_key_value_clear(&value);
    return found;
}

QVariant RegElement::value() const
{
    // Unknown types fall to the number branch. A stored 0xFFFFFFFF comes out as -1.
    switch (mType) {
    case REG_NONE:
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_BINARY:
        return mStringValue;
    default:
        return int(mDwordValue);
    }
}

int RegElement::removeRegKey(HKEY root, const QString &key, const QString &subKey)
{
    // The parent key is checked separately, so a missing parent fails before any delete is tried.
    if (!drov_key_store_has_key(root, utf8(key).constData()))
        return -1;
    const QString path = key + QLatin1Char('\\') + subKey;
    return drov_key_store_delete_tree(root, utf8(path).constData());
}

int readRegistryInt(HKEY root, const QString &key, const QString &name, bool *found,
                    int defaultValue)
{
    RegElement element(root, key, name, QString());
    if (!readIfPresent(element, found))
        return defaultValue;
    // Numbers kept as text are accepted too. A DWORD 7 leaves the string empty and gives 7, the
    // text "42" gives 42, and text that is no number gives 0, not defaultValue.
    if (element.stringValue().isEmpty())
        return int(element.dwordValue());
    return element.stringValue().toInt();
}

QString readRegistryString(HKEY root, const QString &key, const QString &name, bool *found,
                           const QString &defaultValue)
{
    RegElement element(root, key, name, QString());
    return readIfPresent(element, found) ? element.stringValue() : defaultValue;
}

QVariant readRegistryValue(HKEY root, const QString &key, const QString &name)
{
    RegElement element(root, key, name, QString());
    return readIfPresent(element, nullptr) ? element.value() : QVariant();
}

QString preconfigureKeyPath()
{
    return QStringLiteral("SOFTWARE\\%1").arg(getBrand());
}

int readPreconfigureInt(const QString &name)
{
    bool found = false;
    // The found flag decides, not the value: a user's 0 must not fall through to the machine's
    // setting.
    const int value = readRegistryInt(HKEY_CURRENT_USER, preconfigureKeyPath(), name, &found);
    return found ? value : readRegistryInt(HKEY_LOCAL_MACHINE, preconfigureKeyPath(), name);
}

QString readPreconfigureString(const QString &name)
{
    bool found = false;
    const QString value =
        readRegistryString(HKEY_CURRENT_USER, preconfigureKeyPath(), name, &found);
    return found ? value : readRegistryString(HKEY_LOCAL_MACHINE, preconfigureKeyPath(), name);
}

QVariant getPreconfigureValue(const QString &name)
{
    const QVariant value = readRegistryValue(HKEY_CURRENT_USER, preconfigureKeyPath(), name);
    // An absent value is an invalid QVariant, while an empty string or a 0 is a valid one and ends
    // the search.
    return value.isValid() ? value
                           : readRegistryValue(HKEY_LOCAL_MACHINE, preconfigureKeyPath(), name);
}

int getAutoStart()
{
    const QByteArray entry = utf8(autoStartEntry());
    const int state = drov_autostart_exists(entry.constData());
    if (state < 0) {
        // The path is fetched only for the message and is owned here; the entry name stands in
        // when there is none.
        char *path = drov_autostart_file(entry.constData());
        qWarning("Failed to open Registry key %s\n", path ? path : entry.constData());
        g_free(path);
    }
    return state;
}

int setAutoStart(bool on)
{
    const QByteArray entry = utf8(autoStartEntry());
    if (!on) {
        if (drov_autostart_remove(entry.constData()) < 0) {
            qWarning("Failed to remove auto start value");
            return -1;
        }
        return 0;
    }
    // The entry starts the binary running now. When its path cannot be read, nothing is written
    // and any earlier entry stays.
    const QString program = runningExecutable();
    if (program.isEmpty())
        return -1;
    if (drov_autostart_add(entry.constData(), utf8(getBrand()).constData(),
                           utf8(program).constData()) < 0) {
        qWarning("Failed to create auto start value\n");
        return -1;
    }
    return 0;
}

int applyHideDockIcon(bool)
{
    return 0;
}
