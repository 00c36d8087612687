import QtQuick
import QtQuick.Controls
import Korvanta

PageScaffold {
    objectName: "statisticsPage"
    title: "流量统计"
}
