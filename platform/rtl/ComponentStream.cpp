/*
 * Turns a QObject's stored properties into a tagged binary list and back through the meta-object
 * system. Writer puts out each entry as a short name, a tag byte and a tag-specific payload, and
 * ends the list with a zero byte that Reader sees as an empty name. Integers go byte by byte,
 * least significant first, so streams don't depend on the host's byte order. Owned sub-objects
 * nest as tagObject entries, with kMaxNesting applied on both sides.
 */
#include "platform/rtl/ComponentStream.h"

#include <QDataStream>
#include <QIODevice>
#include <QMetaProperty>
#include <QStringList>
#include <map>

namespace {

const char kSignature[4] = {'K', 'C', 'S', '1'};
// The writer drops an owned object that would sit deeper than this; the reader throws on one, and
// a stream from this writer never carries such an object.
constexpr int kMaxNesting = 32;

// The tag numbers are stored in streams, so a number cannot change meaning without breaking saved
// data; zero is no tag and is rejected as a bad format.
enum Tag : uint8_t
{
    tagInt32 = 1,
    tagInt64 = 2,
    tagDouble = 3,
    tagBoolean = 4,
    tagString = 5,
    tagEnum = 6,
    tagSet = 7,
    tagStringList = 8,
    tagObject = 9,
    tagUInt32 = 10,
    tagUInt64 = 11,
    tagBytes = 12,
    tagVariant = 13,
};

// A function-local static, built on first use, so classes can be registered from other static
// initialisers.
std::map<QByteArray, const QMetaObject*>& Registry()
{
    static std::map<QByteArray, const QMetaObject*> registry;
    return registry;
}

EFilerError BadFormat()
{
    return EFilerError("Invalid stream format");
}

class Writer
{
public:
    explicit Writer(TStream& stream) : stream_(stream) {}

    void U8(uint8_t v) { stream_.WriteBuffer(&v, 1); }
    void U32(uint32_t v)
    {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        stream_.WriteBuffer(b, 4);
    }
    void U64(uint64_t v)
    {
        U32(uint32_t(v));
        U32(uint32_t(v >> 32));
    }
    void Bytes(const QByteArray& bytes)
    {
        U32(static_cast<uint32_t>(bytes.size()));
        stream_.WriteBuffer(bytes.constData(), bytes.size());
    }
    // The length takes one byte, so a name is cut to 255 bytes.
    void ShortName(const QByteArray& name)
    {
        const QByteArray n = name.left(255);
        U8(static_cast<uint8_t>(n.size()));
        stream_.WriteBuffer(n.constData(), n.size());
    }

    void Properties(const QObject& object, int depth);

private:
    TStream& stream_;
};

class Reader
{
public:
    explicit Reader(TStream& stream) : stream_(stream) {}

    uint8_t U8()
    {
        uint8_t v = 0;
        stream_.ReadBuffer(&v, 1);
        return v;
    }
    uint32_t U32()
    {
        uint8_t b[4];
        stream_.ReadBuffer(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    uint64_t U64()
    {
        const uint64_t low = U32();
        return low | uint64_t(U32()) << 32;
    }
    QByteArray Raw(int64_t n)
    {
        // Never allocate more than the stream can still deliver.
        if (n < 0 || n > stream_.Size() - stream_.Position())
            throw EReadError("Stream read error");
        QByteArray bytes(static_cast<qsizetype>(n), Qt::Uninitialized);
        stream_.ReadBuffer(bytes.data(), n);
        return bytes;
    }
    QByteArray Bytes() { return Raw(U32()); }
    QByteArray ShortName() { return Raw(U8()); }

    void Properties(QObject& object, int depth);

private:
    TStream& stream_;
    QVariant Value(uint8_t tag, const QMetaProperty& property, QObject& object, int depth);
};

// Only a pointer-to-QObject property whose object is a child of this object counts as owned;
// anything else gives null.
QObject* OwnedObjectOf(const QObject& object, const QMetaProperty& property)
{
    if (!(property.metaType().flags() & QMetaType::PointerToQObject))
        return nullptr;
    QObject* held = property.read(&object).value<QObject*>();
    return held && held->parent() == &object ? held : nullptr;
}

void Writer::Properties(const QObject& object, int depth)
{
    const QMetaObject* meta = object.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // objectName is skipped because a component's name goes in its header, and a nested
        // object's name is not stored.
        if (!property.isReadable() || !property.isStored() || qstrcmp(property.name(), "objectName") == 0)
            continue;
        if (QObject* owned = OwnedObjectOf(object, property)) {
            if (depth >= kMaxNesting)
                continue;
            ShortName(property.name());
            U8(tagObject);
            Properties(*owned, depth + 1);
            continue;
        }
        // Every written entry is written back on reading, so read-only properties are left out; so
        // are pointer properties whose object is not owned here.
        if (!property.isWritable() || (property.metaType().flags() & QMetaType::PointerToQObject))
            continue;
        const QVariant value = property.read(&object);
        ShortName(property.name());
        // A set is stored as the names of the keys it contains, so the numbers behind them can
        // change. Example: with keys A=1, B=2 and C=4, the value 5 is written as A and C; keys
        // worth zero are never written.
        if (property.isFlagType()) {
            const QMetaEnum e = property.enumerator();
            const int bits = value.toInt();
            QList<QByteArray> names;
            for (int k = 0; k < e.keyCount(); ++k)
                if (e.value(k) != 0 && (bits & e.value(k)) == e.value(k))
                    names << e.key(k);
            U8(tagSet);
            U32(static_cast<uint32_t>(names.size()));
            for (const QByteArray& n : names)
                ShortName(n);
        } else if (property.isEnumType()) {
            const char* key = property.enumerator().valueToKey(value.toInt());
            U8(tagEnum);
            // A value with no key is stored as its number in text, which the reader takes back
            // through toInt.
            ShortName(key ? QByteArray(key) : QByteArray::number(value.toInt()));
        } else {
            switch (property.metaType().id()) {
            case QMetaType::Bool:
                U8(tagBoolean);
                U8(value.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::Short:
            case QMetaType::SChar:
            case QMetaType::Char:
                U8(tagInt32);
                U32(static_cast<uint32_t>(value.toInt()));
                break;
            case QMetaType::UInt:
            case QMetaType::UShort:
            case QMetaType::UChar:
                U8(tagUInt32);
                U32(value.toUInt());
                break;
            case QMetaType::LongLong:
            case QMetaType::Long:
                U8(tagInt64);
                U64(static_cast<uint64_t>(value.toLongLong()));
                break;
            case QMetaType::ULongLong:
            case QMetaType::ULong:
                U8(tagUInt64);
                U64(value.toULongLong());
                break;
            case QMetaType::Double:
            // Floats are stored as the bit pattern of a double, eight bytes.
            case QMetaType::Float: {
                const double d = value.toDouble();
                uint64_t bits = 0;
                std::memcpy(&bits, &d, 8);
                U8(tagDouble);
                U64(bits);
                break;
            }
            case QMetaType::QString:
                U8(tagString);
                Bytes(value.toString().toUtf8());
                break;
            case QMetaType::QByteArray:
                U8(tagBytes);
                Bytes(value.toByteArray());
                break;
            case QMetaType::QStringList: {
                const QStringList list = value.toStringList();
                U8(tagStringList);
                U32(static_cast<uint32_t>(list.size()));
                for (const QString& s : list)
                    Bytes(s.toUtf8());
                break;
            }
            // Any other type is stored as QVariant's own QDataStream serialisation, with a length
            // prefix.
            default: {
                QByteArray blob;
                QDataStream out(&blob, QIODevice::WriteOnly);
                out << value;
                U8(tagVariant);
                Bytes(blob);
                break;
            }
            }
        }
    }
    // The end-of-list marker: a zero length byte, read as an empty name.
    U8(0);
}

QVariant Reader::Value(uint8_t tag, const QMetaProperty& property, QObject& object, int depth)
{
    switch (tag) {
    case tagInt32:
        return QVariant(static_cast<int>(static_cast<int32_t>(U32())));
    case tagUInt32:
        return QVariant(static_cast<uint>(U32()));
    case tagInt64:
        return QVariant(static_cast<qlonglong>(U64()));
    case tagUInt64:
        return QVariant(static_cast<qulonglong>(U64()));
    case tagDouble: {
        const uint64_t bits = U64();
        double d = 0;
        std::memcpy(&d, &bits, 8);
        return QVariant(d);
    }
    case tagBoolean:
        return QVariant(U8() != 0);
    case tagString:
        return QVariant(QString::fromUtf8(Bytes()));
    case tagBytes:
        return QVariant(Bytes());
    case tagStringList: {
        const uint32_t count = U32();
        QStringList list;
        for (uint32_t k = 0; k < count; ++k)
            list << QString::fromUtf8(Bytes());
        return QVariant(list);
    }
    case tagEnum: {
        // The key is always consumed first, so the stream stays in step even when the value is not
        // used.
        const QByteArray key = ShortName();
        if (!property.isValid() || !property.isEnumType())
            return QVariant();
        bool ok = false;
        const int v = property.enumerator().keyToValue(key.constData(), &ok);
        // An unknown key falls back to its number, matching the writer's numeric form; a key that
        // is neither gives 0.
        return ok ? QVariant(v) : QVariant(key.toInt());
    }
    case tagSet: {
        // Unknown names are dropped, so a flag key that no longer exists disappears from the value
        // rather than failing the read.
        const uint32_t count = U32();
        int bits = 0;
        for (uint32_t k = 0; k < count; ++k) {
            const QByteArray key = ShortName();
            bool ok = false;
            const int v = property.isValid() ? property.enumerator().keyToValue(key.constData(), &ok) : 0;
            if (ok)
                bits |= v;
        }
        return QVariant(bits);
    }
    case tagObject: {
        // The limit keeps a corrupt stream from recursing without end.
        if (depth >= kMaxNesting)
            throw BadFormat();
        QObject* owned = property.isValid() ? OwnedObjectOf(object, property) : nullptr;
        if (owned) {
            Properties(*owned, depth + 1);
        } else {
            QObject scratch; // skips the nested list of a property that holds no object
            Properties(scratch, depth + 1);
        }
        // The nested list was read into the object in place, so there is no value to write back.
        return QVariant();
    }
    case tagVariant: {
        const QByteArray blob = Bytes();
        QDataStream in(blob);
        QVariant value;
        in >> value;
        if (in.status() != QDataStream::Ok)
            throw BadFormat();
        return value;
    }
    default:
        throw BadFormat();
    }
}

// Reads entries until the empty name. Each name is looked up on this object; an unknown name is
// fatal unless it carries a nested object, and every other value must be accepted by the
// property's write, or the read throws.
void Reader::Properties(QObject& object, int depth)
{
    const QMetaObject* meta = object.metaObject();
    for (;;) {
        const QByteArray name = ShortName();
        if (name.isEmpty())
            return;
        const uint8_t tag = U8();
        const int index = meta->indexOfProperty(name.constData());
        const QMetaProperty property = index >= 0 ? meta->property(index) : QMetaProperty();
        if (!property.isValid() && tag != tagObject)
            throw EFilerError(Format("Error reading %s.%s: Property %s does not exist", meta->className(),
                                     name.constData(), name.constData()));
        const QVariant value = Value(tag, property, object, depth);
        if (tag == tagObject)
            continue;
        if (!property.write(&object, value))
            throw EFilerError(
                Format("Error reading %s.%s: Invalid property value", meta->className(), name.constData()));
    }
}

} // namespace

// Keyed by class name; registering a second class of the same name replaces the first.
void RegisterComponentClass(const QMetaObject* metaObject)
{
    Registry()[QByteArray(metaObject->className())] = metaObject;
}

// Header first: signature, class name, then the object name with a 32-bit length, and last the
// property list.
void WriteComponent(TStream& stream, const QObject& component)
{
    Writer w(stream);
    stream.WriteBuffer(kSignature, 4);
    w.ShortName(component.metaObject()->className());
    w.Bytes(component.objectName().toUtf8());
    w.Properties(component, 0);
}

QObject* ReadComponent(TStream& stream, QObject* instance, QObject* parent)
{
    // Checking for four bytes first makes an empty or very short stream a format error rather than
    // a read error.
    if (stream.Size() - stream.Position() < 4)
        throw BadFormat();
    char signature[4];
    stream.ReadBuffer(signature, 4);
    if (std::memcmp(signature, kSignature, 4) != 0)
        throw BadFormat();
    Reader r(stream);
    const QByteArray className = r.ShortName();
    const QByteArray name = r.Bytes();
    // Owns a newly created object until every property is read, so a throw partway through deletes
    // it; a caller's instance is never deleted.
    std::unique_ptr<QObject> created;
    if (!instance) {
        auto it = Registry().find(className);
        if (it == Registry().end())
            throw EFilerError(Format("Class %s not found", className.constData()));
        // newInstance needs a Q_INVOKABLE constructor taking a QObject* and gives null without
        // one, which is reported as a missing class.
        created.reset(it->second->newInstance(Q_ARG(QObject*, parent)));
        if (!created)
            throw EFilerError(Format("Class %s not found", className.constData()));
        instance = created.get();
    }
    instance->setObjectName(QString::fromUtf8(name));
    r.Properties(*instance, 0);
    created.release();
    return instance;
}

void WriteProperties(TStream& stream, const QObject& object)
{
    Writer(stream).Properties(object, 0);
}

void ReadProperties(TStream& stream, QObject& object)
{
    Reader(stream).Properties(object, 0);
}
