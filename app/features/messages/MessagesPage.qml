import QtQuick
import QtQuick.Controls
import Korvanta

PageScaffold {
    objectName: "messagesPage"
    title: "消息中心"
}
