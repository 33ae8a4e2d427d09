// The NewOrderSingle every FIX benchmark of the module sends.
#pragma once

#include <string>

#include <orvo/orvo.h>

namespace orvo_bench {

inline UniversalMessage newOrderSingle(const std::string& clOrdId) {
  UniversalMessage order(nullptr, "D");
  order.setValue("11", clOrdId.c_str());
  order.setValue("55", "EUR/USD");
  order.setValue("54", "1");
  order.setValue("40", "2");
  order.setValueInt("38", 1000);
  order.setValueDouble("44", 1.25);
  order.setValue("60", "20260101-00:00:00.000");
  return order;
}

}  // namespace orvo_bench
