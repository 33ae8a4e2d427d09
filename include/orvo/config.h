/// @file
/// Configuration elements: a tree of typed nodes with named text attributes and owned children.
///
/// ConfigElement is the general node and the base of specialised elements; a derived class's
/// constructor calls init() with the type name. UrlElement is the element of type "url" that
/// describes one URL. Attribute names and element types match without regard to the case of the
/// ASCII letters A-Z; every other byte must match exactly.
///
/// Ownership: an element owns its type text, its attributes and every child given to addElement,
/// so destroying an element destroys its whole subtree. getAttributes() and getElements() lend the
/// element's own containers; entries go into them only through addAttribute and addElement. The
/// filtering getElements(...) return a new vector the caller owns, holding borrowed pointers to
/// children that stay valid while the parent lives. getParams() returns a new table the caller
/// owns: free() every value, then delete the table. Texts returned by getType and getAttribute
/// point into the element and stay valid until the attribute is replaced or the element destroyed.
/// Threads: no locking; one thread at a time per tree. The filtering getElements(...) move the
/// children vector's cursor, so they disturb a walk under way over getElements().
///
/// Example:
/// @code
///   UrlElement url;
///   url.addAttribute("urlString", "HTTP:https://host.example.com/gateway");
///   url.addAttribute("PARAMS", "TIMEOUT=30000; CHECK_SSL_ERROR=Y");
///   StdHashTable* params = url.getParams();   // null when there are no pairs
///   ConParams con;
///   con.setUrl(url.getUrlString(), true, params);  // con takes copies
///   if (params != nullptr) {
///     for (void* at = params->firstElement(); at; at = params->nextElement()) {
///       std::free(params->getPointer());
///     }
///     delete params;
///   }
/// @endcode
#pragma once

#include <memory>

#include "orvo/export.h"
#include "orvo/storage.h"

/// One attribute as an element stores it: the name in the letter case it was added with, and the
/// value ("" when null was added). Attribute table entries point to these.
class ORVO_API ConfigAttribute {
 public:
  ConfigAttribute(const char* name, const char* value);
  ~ConfigAttribute();
  ConfigAttribute(const ConfigAttribute&) = delete;
  ConfigAttribute& operator=(const ConfigAttribute&) = delete;

  const char* getName() const;   ///< never null
  const char* getValue() const;  ///< never null

 private:
  char* m_name;
  char* m_value;
};

class ORVO_API ConfigElement {
 public:
  /// An element with an empty type and no containers, until a derived constructor calls init.
  /// Such an element answers "" and null, selects nothing and refuses additions.
  ConfigElement();
  /// Destroys the attributes, then every child (and so its subtree), then the containers.
  virtual ~ConfigElement();
  ConfigElement(const ConfigElement&) = delete;
  ConfigElement& operator=(const ConfigElement&) = delete;

  const char* getType() const;  ///< never null
  IHashTable* getAttributes();  ///< entries named by lower-cased names, pointing to ConfigAttribute
  IVector* getElements();       ///< the children, as ConfigElement*

  /// False for a null child; otherwise the element takes ownership and appends it.
  bool addElement(ConfigElement* child) const;
  /// False for a null or empty name. Replaces any attribute whose name differs only in case.
  bool addAttribute(const char* name, const char* value) const;
  /// Null for a null or empty name, or when there is no such attribute.
  const char* getAttribute(const char* name) const;

  /// New vectors of the children whose type equals type (and whose attributeName attribute equals
  /// attributeValue), both ignoring case, in the children's order; empty, never null, for
  /// unsuitable arguments.
  std::unique_ptr<IVector> getElements(char* type);
  std::unique_ptr<IVector> getElements(const char* type, const char* attributeName,
                                       const char* attributeValue);

 protected:
  /// Sets the type (null counts as "") and creates the containers. Called once.
  void init(const char* type);

 private:
  template <class Keep>
  ORVO_NO_EXPORT std::unique_ptr<IVector> select(const char* type, Keep keep);

  char* m_type;                              ///< malloc copy, or null for ""
  std::unique_ptr<IVector> m_children;       ///< null until init
  std::unique_ptr<IHashTable> m_attributes;  ///< null until init
};

/// An element of type "url". The accessors return the attribute of that name (any letter case),
/// or null when absent.
class ORVO_API UrlElement : public ConfigElement {
 public:
  UrlElement();
  ~UrlElement() override;

  const char* getUrlString();
  const char* getProtocol();
  const char* getSecure();  ///< the text as stored
  const char* getName();
  /// The "params" attribute, "name=value" pairs separated by ';', as a new parameter table: each
  /// entry a DATATYPE_POINTER to a malloc'ed value text. Carriage returns, line feeds and double
  /// quotes are dropped, spaces around names and values trimmed, segments lacking a name or a
  /// value skipped, and a repeated name keeps its last value. Null when the attribute is absent or
  /// yields no pair. The caller owns the table and its values.
  StdHashTable* getParams();
};
