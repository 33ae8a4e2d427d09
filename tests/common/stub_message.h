// Field and group implementations that hold nothing, for tests that need "another
// implementation" of the message interfaces: derive and override what the test looks at.
#pragma once

#include "orvo/message.h"

namespace orvo_test {

// A null field with an empty name.
class StubField : public IField {
 public:
  ValueType getDataType() const override { return TYPE_NULL; }
  void setName(const char*) override {}
  const char* getName() const override { return ""; }
  bool isNullValue() const override { return getDataType() == TYPE_NULL; }
  void setValue(const IFieldGroupList*) override {}
  void setValue(const char*) override {}
  const char* getValueString() const override { return nullptr; }
  void setValueLong(long long) override {}
  long long getValueLong() const override { return 0; }
  void setValueInt(int) override {}
  int getValueInt() const override { return 0; }
  void setValueDouble(double) override {}
  double getValueDouble() const override { return 0; }
  const IFieldGroupList* getValueList() const override { return nullptr; }
  void setValueBinary(const void*, int) override {}
  const void* getValueBinary(int& size) const override {
    size = 0;
    return nullptr;
  }
};

// An empty group that ignores what it is given.
class StubGroup : public IFieldGroup {
 public:
  void setValue(const char*, const IFieldGroupList*) override {}
  void setValue(const char*, const char*) override {}
  const char* getValueString(const char*) const override { return nullptr; }
  const IFieldGroupList* getValueList(const char*) const override { return nullptr; }
  void setValueLong(const char*, long long) override {}
  long long getValueLong(const char*) const override { return 0; }
  void setValueInt(const char*, int) override {}
  int getValueInt(const char*) const override { return 0; }
  void setValueDouble(const char*, double) override {}
  double getValueDouble(const char*) const override { return 0; }
  void setValueBinary(const char*, const void*, int) override {}
  const void* getValueBinary(const char*, int&) const override { return nullptr; }
  void putField(const IField*) override {}
  const IField* getField(const char*) const override { return nullptr; }
  const IField* getFirst() const override { return nullptr; }
  const IField* getNext() const override { return nullptr; }
  unsigned int size() const override { return 0; }
};

}  // namespace orvo_test
