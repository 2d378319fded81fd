/*
 * Finds the blocks in the extension bytes by stepping from one length byte to the next.
 */
#include "devicedataextension.h"

DeviceDataExtension::DeviceDataExtension(const QByteArray &bytes)
    : m_bytes(bytes)
{
}

QVector<QPair<int, int>> DeviceDataExtension::blocks(const QByteArray &bytes)
{
    QVector<QPair<int, int>> found;
    int offset = 0;
    while (offset + 2 <= bytes.size()) {
        const int size = quint8(bytes.at(offset + 1));
        // Without the lower bound, a length of 0 would keep the loop at the same offset forever.
        if (size < 2 || offset + size > bytes.size())
            break;
        found.append({offset, size});
        offset += size;
    }
    return found;
}
