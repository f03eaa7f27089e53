#include "platform/notify/notification_center.h"

namespace quillix::notify {

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: observers may be removed by objects that outlive statics.
  static NotificationCenter* center = new NotificationCenter();
  return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, Handler handler) {
  return registry_.add(std::move(name), std::move(handler), nullptr);
}

ObserverToken NotificationCenter::addObserver(std::string name, dispatch::DispatchQueue& queue, Handler handler) {
  return registry_.add(std::move(name), std::move(handler), &queue);
}

void NotificationCenter::removeObserver(ObserverToken token) { registry_.remove(token); }

void NotificationCenter::post(std::string_view name) {
  for (const std::shared_ptr<Observer>& observer : registry_.observersOf(name)) observer->deliver();
}

}  // namespace quillix::notify
