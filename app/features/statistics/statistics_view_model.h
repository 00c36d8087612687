#pragma once
// The traffic statistics screen: the current connection's duration and totals, the daily
// history as at most seven bars, and the stored per-node totals.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "app/base/models/traffic_record.h"
#include "view_model.h"

namespace korvanta::app {

struct TrafficBar {
  int position = 0;
  double mebibytes = 0;  // (bytesIn + bytesOut) / 2^20
  QString label;         // the record's local month and day as "M/D"
};

// One bar for each of the seven local days ending with the day of `today`, oldest first;
// a day without a record is an empty bar.
std::vector<TrafficBar> trafficBars(const std::vector<TrafficRecord>& history, DateTime today);
// The local date as "M/D" without leading zeros.
QString monthDayLabel(DateTime date);

class StatisticsViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString duration READ duration NOTIFY connectionChanged)
  Q_PROPERTY(QString bytesIn READ bytesIn NOTIFY connectionChanged)
  Q_PROPERTY(QString bytesOut READ bytesOut NOTIFY connectionChanged)
  // Bars {position, value (MiB), label}; the chart has this many slots.
  Q_PROPERTY(QVariantList bars READ bars NOTIFY historyChanged)
  Q_PROPERTY(int slotCount READ slotCount CONSTANT)
  // The value the chart's full height stands for: the largest bar with some headroom.
  Q_PROPERTY(double chartMax READ chartMax NOTIFY historyChanged)
  Q_PROPERTY(bool historyEmpty READ historyEmpty NOTIFY historyChanged)
  // Rows {title, subtitle, total}.
  Q_PROPERTY(QVariantList servers READ servers NOTIFY serversChanged)

 public:
  static constexpr int kSlots = 7;

  explicit StatisticsViewModel(QObject* parent = nullptr);

  QString duration() const;
  QString bytesIn() const;
  QString bytesOut() const;
  QVariantList bars() const;
  int slotCount() const { return kSlots; }
  double chartMax() const;
  bool historyEmpty() const;
  QVariantList servers() const;

 signals:
  void connectionChanged();
  void historyChanged();
  void serversChanged();

 private:
  void onAttached() override;
};

}  // namespace korvanta::app
