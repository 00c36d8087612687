import QtQuick
import QtQuick.Controls
import Korvanta

PageScaffold {
    objectName: "serversPage"
    title: "变更地区"
}
