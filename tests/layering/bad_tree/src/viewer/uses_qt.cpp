#include <QString>
#include <QtCore/QObject>
