#pragma once

#include "binary/shared/fileblock.h"

#include <QByteArray>
#include <QtGlobal>

// Owns one image. Nothing is checked when it is made; the header and every block are checked as they are reached.
// The first fileBlock gives the file its own copy of shared bytes, also through a const file, so reading never
// writes into an array that the caller still holds; from then on the bytes stay where they are, and the wrappers
// made from them stay valid for the file's life.
class GenericBinaryFile
{
public:
    explicit GenericBinaryFile(const QByteArray &image);
    GenericBinaryFile(const GenericBinaryFile &) = delete;
    GenericBinaryFile &operator=(const GenericBinaryFile &) = delete;
    virtual ~GenericBinaryFile();

    FileBlock fileBlock();
    const FileBlock fileBlock() const;

    // A copy of the image that shares nothing with the file, so handing it out never moves the file's bytes.
    QByteArray data() const;
    int size() const { return m_image.size(); }

protected:
    // size zero bytes; TreeImportFailure for a size no byte array can hold.
    static QByteArray zeroFilledImage(quint32 size);

private:
    mutable QByteArray m_image;
};
