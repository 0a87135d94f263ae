#pragma once

// Component and property streaming over QObject's meta-object system. Our own
// binary format, read back exactly as written:
//   component  = "KCS1", class name, object name, property list
//   property list = { name, type tag, value }..., end-of-list marker (a zero byte)
// Every readable, writable, stored Q_PROPERTY is written, except objectName
// (a component's name is in its header). A property that holds a QObject owned
// by the object (a font, a sub-object) is written as its own nested property
// list and read back into the object the property holds.

#include "platform/rtl/Classes.h"

#include <QObject>
#include <functional>

// Registers a class that ReadComponent may create when it is given no
// instance; the class needs a Q_INVOKABLE constructor taking a parent QObject*.
void RegisterComponentClass(const QMetaObject* metaObject);

void WriteComponent(TStream& stream, const QObject& component);
// Reads one component into `instance`, or into a new object of the stored
// class (parented to `parent`) when instance is null; returns it. Raises
// EFilerError on a stream that is empty or not a component stream,
// EReadError on a truncated one.
QObject* ReadComponent(TStream& stream, QObject* instance, QObject* parent = nullptr);

// The property list of an object, followed by the end-of-list marker.
void WriteProperties(TStream& stream, const QObject& object);
// Reads property entries into the object until the end-of-list marker.
void ReadProperties(TStream& stream, QObject& object);
