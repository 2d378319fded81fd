#include "system/listenerareaobject.h"

ListenerAreaObject::ListenerAreaObject(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerObject(model, std::move(record))
{
}
