/*
 * Reads a binary body from a ByteWindow, decoding every value in the byte order picked by Swap,
 * one header element after another. The receiver is asked about each element: undelivered elements
 * are skipped, in one jump when the layout gives a record size. Delivered elements go through a
 * plan, which prepareSteps turns into one conversion Step per property. Records of a known size
 * are then converted a column at a time; otherwise uniformRun takes runs of equal lists in bulk
 * and readPlannedInstance reads the rest one by one. The first failure logs, notes in m_end how
 * many instances were read, and ends the whole read.
 */
#pragma once

// The binary body reader. Every delivered element is read through a plan: the receiver's,
// which moves whole columns at a time, or one that delivers every property through the
// receiver. Fixed-size records and runs of equal lists are read in bulk inside that path.

#include "ply_body.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace ply::detail {

// Swap reaches both decodeBinary and columnFunction, so the scalar, list and bulk paths of one
// instantiation all decode in the same byte order.
template <bool Swap>
class BinaryBody {
 public:
  // Only a reference is kept, so the window must outlive this reader; every read and skip moves
  // its position.
  explicit BinaryBody(ByteWindow& window) : m_window(window) {}

  template <class R>
  bool read(const Header& header, R& receiver) {
    // Elements are read in header order. plyElement is called even for an element with no
    // instances or no properties, which takes no bytes and is passed over.
    for (const Element& element : header.elements) {
      const bool deliver = receiver.plyElement(element);
      if (element.count == 0 || element.properties.empty()) continue;
      const BinaryPlan layout(element);
      bool complete;
      if (!deliver) {
        complete = skipElement(element, layout);
      } else {
        // When the receiver gives no plan, m_plan is reset to deliver every property, so one path
        // serves both cases.
        if (!askPlan(receiver, element, m_plan)) m_plan.deliverAll(element);
        complete = readPlanned(element, layout, receiver);
        // finish runs for every delivered element, including one that failed, before the failure
        // is reported.
        m_report.finish(element);
      }
      if (!complete) {
        // The first incomplete element stops the read, and later elements are never offered to the
        // receiver.
        dataEnded(receiver, m_end.read());
        return false;
      }
    }
    return true;
  }

  const DataEnd& end() const { return m_end; }

 private:
  // ---- Values one by one, and what is read past.

  template <class R>
  bool deliverProperty(const Element& element, const Property& property, R& receiver) {
    if (!property.isList) {
      const std::uint32_t size = dataTypeSize(property.type);
      const std::uint8_t* bytes = m_window.require(size);
      if (!bytes) return false;
      singleValue(m_values) = decodeBinary<Swap>(bytes, property.type);
      m_window.advance(size);
    } else {
      std::uint32_t count = 0;
      // When the count or any item cannot be read, the receiver gets nothing for this property.
      if (!readCount(property, count) || !readItems(property, count)) return false;
    }
    receiver.plyProperty(element, property, m_values);
    return true;
  }

  // Items come in batches that fit the window, so the array grows only as far as the data
  // really goes, whatever the count says.
  bool readItems(const Property& property, std::uint32_t count) {
    // Cleared first so that m_values holds only this list's items, not the ones left from the last
    // property.
    m_values.clear();
    return readBatches(property, count, [&](const std::uint8_t* bytes, std::size_t done, std::size_t batch) {
      m_values.resize(done + batch);
      const std::uint32_t itemSize = dataTypeSize(property.type);
      for (std::size_t k = 0; k < batch; ++k)
        m_values[done + k] = decodeBinary<Swap>(bytes + k * itemSize, property.type);
    });
  }

  // Hands `count` items of the property to `take(bytes, done, batch)` in window-sized batches.
  template <class Take>
  bool readBatches(const Property& property, std::uint32_t count, Take take) {
    const std::uint32_t itemSize = dataTypeSize(property.type);
    // A batch never exceeds the window's capacity; with a capacity of 65536 and 4-byte items, at
    // most 16384 items are required at once.
    const std::size_t batchLimit = m_window.capacity() / itemSize;
    for (std::size_t done = 0; done < count;) {
      const std::size_t batch = std::min<std::size_t>(count - done, batchLimit);
      const std::uint8_t* bytes = m_window.require(batch * itemSize);
      if (!bytes) return false;
      take(bytes, done, batch);
      m_window.advance(batch * itemSize);
      done += batch;
    }
    return true;
  }

  bool readCount(const Property& property, std::uint32_t& count) {
    const std::uint32_t size = dataTypeSize(property.countType);
    const std::uint8_t* bytes = m_window.require(size);
    if (!bytes) return false;
    // The decoded count value goes through listCount for its count type before it is used as a
    // length.
    count = listCount(decodeBinary<Swap>(bytes, property.countType), property.countType);
    m_window.advance(size);
    return true;
  }

  bool skipElement(const Element& element, const BinaryPlan& layout) {
    if (layout.recordSize > 0) {
      const std::uint64_t start = m_window.position();
      // One skip covers every record. When it falls short, the whole records passed are reported:
      // with 12-byte records and 100 bytes moved, 8 instances count as read.
      if (m_window.skip(std::uint64_t(layout.recordSize) * element.count)) return true;
      return failed("Unable to skip property instance.", element, (m_window.position() - start) / layout.recordSize);
    }
    // Without a record size, each list's count has to be read before its items can be skipped.
    for (std::uint32_t i = 0; i < element.count; ++i) {
      for (const Property& property : element.properties) {
        if (!skipProperty(property)) return failed("Unable to skip property instance.", element, i);
      }
    }
    return true;
  }

  bool skipProperty(const Property& property) {
    std::uint32_t count = 1;
    if (property.isList && !readCount(property, count)) return false;
    // The product is taken in 64 bits, so a large count times the item size cannot wrap around.
    return m_window.skip(std::uint64_t(count) * dataTypeSize(property.type));
  }

  bool failed(std::string_view message, const Element& element, std::uint64_t read) {
    base::log().message(base::logScene, base::logError, message);
    // Returns false, so callers can end with `return failed(...)`, and records in m_end where the
    // data stopped.
    m_end.note(element, read);
    return false;
  }

  // ---- Through a plan.

  // What is decided once per planned property: sizes and the conversion loop.
  struct Step {
    const Property* property;
    const PropertyPlan* plan;
    std::uint32_t size;       ///< a scalar's size, or a list item's
    ColumnFunction function;  ///< scalar or list item to its target; null when not stored

    void convert(const std::uint8_t* source, std::size_t sourceStride, std::size_t count, std::byte* target,
                 std::size_t targetStride) const {
      function(source, sourceStride, count, target, targetStride, plan->largestChange);
    }
  };

  void prepareSteps(const Element& element) {
    // Steps are indexed like element.properties and m_plan.properties, so p means the same
    // property in all three.
    m_steps.clear();
    for (std::size_t p = 0; p < element.properties.size(); ++p) {
      const Property& property = element.properties[p];
      const PropertyPlan& plan = m_plan.properties[p];
      base::append(m_steps, Step{&property, &plan, dataTypeSize(property.type),
                                 columnFunction<Swap>(property.type, plan.storedAs())});
    }
  }

  template <class R>
  bool readPlanned(const Element& element, const BinaryPlan& layout, R& receiver) {
    prepareSteps(element);
    m_elementCount = element.count;
    PlanTargets targets(m_plan, element.count, m_window.remaining().has_value());
    const bool delivers = m_plan.delivers();
    // Records of a known size take their own path; the uniform-run logic below applies only to
    // elements with lists.
    if (layout.recordSize > 0) return readPlannedRecords(element, layout, targets, delivers, receiver);
    // Runs of equal lists go in bulk when the plan stores or skips everything and no two
    // lists share a sink.
    m_runCounts.assign(m_steps.size(), 0);
    // Bulk runs need at least one list, no two lists sharing a sink, and no delivered property,
    // because a run sends nothing to the receiver.
    const bool uniform = !m_plan.sharesSinks() &&
                         std::any_of(element.properties.begin(), element.properties.end(),
                                     [](const Property& property) { return property.isList; }) &&
                         std::none_of(m_plan.properties.begin(), m_plan.properties.end(), [](const PropertyPlan& plan) {
                           return plan.kind == PropertyPlan::Kind::deliver;
                         });
    for (std::uint64_t i = 0; i < element.count;) {
      // A run of 0 means the next instance is read on its own.
      const std::uint64_t run = uniform ? uniformRun(element, i, targets) : 0;
      if (run > 0) {
        i += run;
        continue;
      }
      if (!readPlannedInstance(element, i, targets, delivers, receiver)) {
        // The receiver gets dropInstance under the same condition that made readPlannedInstance
        // call beginInstance, so only an instance it has begun is dropped.
        if (delivers || DropsInstances<R>) dropInstance(receiver, static_cast<std::uint32_t>(i));
        return failed("Unable to parse property instance.", element, i);
      }
      ++i;
    }
    return true;
  }

  // Fixed-size records: each planned column is converted for every record the window holds
  // in one loop; delivered properties then go out record by record.
  template <class R>
  bool readPlannedRecords(const Element& element, const BinaryPlan& layout, PlanTargets& targets, bool delivers,
                          R& receiver) {
    const std::uint32_t size = layout.recordSize;
    for (std::uint64_t i = 0; i < element.count;) {
      // At least one whole record must be there; run is then the smaller of the instances left and
      // the whole records in the window, for example 83 when 1000 bytes hold 12-byte records.
      const std::uint8_t* records = m_window.require(size);
      if (!records) return failed("Unable to parse property instance.", element, i);
      const std::uint64_t run =
          std::min<std::uint64_t>(element.count - i, static_cast<std::uint64_t>(m_window.end() - records) / size);
      // Targets are extended to cover the run before any column is written into them.
      targets.reach(i + run);
      for (std::size_t p = 0; p < m_steps.size(); ++p) {
        const Step& step = m_steps[p];
        // Only stored scalars are converted here. Delivered ones go out in deliverRecords, and
        // anything else is passed over by the advance below.
        if (step.plan->kind != PropertyPlan::Kind::scalar) continue;
        step.convert(records + layout.offsets[p], size, run, targets.at(step.plan->array, i, step.plan->offset),
                     targets.stride(step.plan->array));
      }
      // Delivery happens before the advance, while `records` still points at this run's bytes.
      if (delivers) deliverRecords(element, layout, records, i, run, receiver);
      m_window.advance(run * size);
      i += run;
    }
    return true;
  }

  template <class R>
  void deliverRecords(const Element& element, const BinaryPlan& layout, const std::uint8_t* records,
                      std::uint64_t first, std::uint64_t run, R& receiver) {
    // One reused value slot carries each delivered scalar.
    m_values.resize(1);
    for (std::uint64_t r = 0; r < run; ++r) {
      receiver.beginInstance(static_cast<std::uint32_t>(first + r));
      for (std::size_t p = 0; p < m_steps.size(); ++p) {
        if (m_steps[p].plan->kind != PropertyPlan::Kind::deliver) continue;
        m_values[0] =
            decodeBinary<Swap>(records + r * layout.recordSize + layout.offsets[p], m_steps[p].property->type);
        receiver.plyProperty(element, *m_steps[p].property, m_values);
      }
    }
  }

  // Whether a list of `count` items can go straight to its target in a run of records.
  bool bulkList(const Step& step, std::uint32_t count) const {
    // An empty list never starts a bulk run; it goes the general way.
    if (count == 0) return false;
    switch (step.plan->kind) {
      case PropertyPlan::Kind::skip:
        return true;
      case PropertyPlan::Kind::indices:
      case PropertyPlan::Kind::itemList: {
        const ListSink& sink = m_plan.sinks[step.plan->sink];
        // Bulk sink storage is refused when the sink keeps per-list run counts or the list is
        // longer than the sink accepts.
        return !sink.runCounts && count <= sink.maxLength;
      }
      case PropertyPlan::Kind::valueList:
        // A value list is stored in bulk only at exactly its planned length.
        return count == step.plan->length;
      default:
        return false;
    }
  }

  // An element whose lists have the same lengths from instance to instance (a triangle mesh's
  // faces, with their texture coordinates) is a run of fixed-size records: this reads as many
  // as the window holds at once. 0 when the next instance does not start such a run; it then
  // goes the general way.
  std::uint64_t uniformRun(const Element& element, std::uint64_t first, PlanTargets& targets) {
    // The first instance sets the record shape: scalar sizes plus, for each list, its count bytes
    // and count times item size. Each count is required only if it fits the window's capacity.
    std::uint64_t size = 0;
    for (const Step& step : m_steps) {
      if (!step.property->isList) {
        size += step.size;
        continue;
      }
      const std::uint32_t countSize = dataTypeSize(step.property->countType);
      const std::uint8_t* head = size + countSize <= m_window.capacity() ? m_window.require(size + countSize) : nullptr;
      if (!head) return 0;
      const std::uint32_t count =
          listCount(decodeBinary<Swap>(head + size, step.property->countType), step.property->countType);
      if (!bulkList(step, count)) return 0;
      // The step's position in m_steps gives the index into m_runCounts.
      m_runCounts[&step - m_steps.data()] = count;
      size += countSize + std::uint64_t(count) * step.size;
    }
    const std::uint8_t* records = size <= m_window.capacity() ? m_window.require(size) : nullptr;
    if (!records) return 0;
    std::uint64_t run =
        std::min<std::uint64_t>(element.count - first, static_cast<std::uint64_t>(m_window.end() - records) / size);
    std::uint64_t offset = 0;
    for (std::size_t p = 0; p < m_steps.size(); ++p) {
      if (!m_steps[p].property->isList) {
        offset += m_steps[p].size;
        continue;
      }
      const std::uint32_t countSize = dataTypeSize(m_steps[p].property->countType);
      // Each list can only shorten the run, to the leading records whose count bytes match the
      // first record's. With counts of 3 for 50 records and 4 at the 51st, run becomes at most 50.
      run = equalCounts(records + offset, size, run, countSize);
      offset += countSize + std::uint64_t(m_runCounts[p]) * m_steps[p].size;
    }
    targets.reach(first + run);
    storeUniformRun(records, size, first, run, targets);
    m_window.advance(run * size);
    return run;
  }

  // How many of the `limit` records from `counts` on have the first one's count bytes.
  static std::uint64_t equalCounts(const std::uint8_t* counts, std::uint64_t size, std::uint64_t limit,
                                   std::uint32_t countSize) {
    // The first record always matches itself, so the result is at least 1.
    const auto same = [&]<std::uint32_t Bytes>() {
      std::uint64_t run = 1;
      while (run < limit && std::memcmp(counts + run * size, counts, Bytes) == 0) ++run;
      return run;
    };
    switch (countSize) {
      case 1:
        return same.template operator()<1>();
      case 2:
        return same.template operator()<2>();
      case 4:
        return same.template operator()<4>();
      default:
        // Count sizes other than 1, 2 and 4 compare 8 bytes.
        return same.template operator()<8>();
    }
  }

  void storeUniformRun(const std::uint8_t* records, std::uint64_t size, std::uint64_t first, std::uint64_t run,
                       PlanTargets& targets) {
    // The offset follows the same record layout that uniformRun measured.
    std::uint64_t offset = 0;
    for (std::size_t p = 0; p < m_steps.size(); ++p) {
      const Step& step = m_steps[p];
      const PropertyPlan& plan = *step.plan;
      if (step.property->isList) {
        // The count bytes are passed over, because this run's length is already in m_runCounts.
        offset += dataTypeSize(step.property->countType);
        storeListColumns(records + offset, size, first, run, step, m_runCounts[p], targets);
        offset += std::uint64_t(m_runCounts[p]) * step.size;
        continue;
      }
      if (plan.kind == PropertyPlan::Kind::scalar) {
        step.convert(records + offset, size, run, targets.at(plan.array, first, plan.offset),
                     targets.stride(plan.array));
      }
      offset += step.size;
    }
  }

  void storeListColumns(const std::uint8_t* items, std::uint64_t size, std::uint64_t first, std::uint64_t run,
                        const Step& step, std::uint32_t count, PlanTargets& targets) {
    const PropertyPlan& plan = *step.plan;
    if (plan.kind == PropertyPlan::Kind::valueList) {
      for (std::uint32_t k = 0; k < count; ++k) {
        // Item k becomes its own column, converted for all records of the run and written 4*k
        // bytes past the property's offset.
        step.convert(items + k * step.size, size, run, targets.at(plan.array, first, plan.offset + 4 * k),
                     targets.stride(plan.array));
      }
    } else if (plan.toSink()) {
      const ListSink& sink = m_plan.sinks[plan.sink];
      base::vector<std::uint32_t>& indices = *sink.items;
      const std::size_t start = indices.size();
      // When capacity is short, reserveAhead estimates the room from the bytes remaining and the
      // instances left.
      if (indices.capacity() < start + run * count) {
        reserveAhead(sink, m_window.remaining(), m_elementCount - first, count, step.size);
      }
      base::reserveForAppend(indices, run * count);
      indices.resize(start + run * count);
      auto* target = reinterpret_cast<std::byte*>(indices.data() + start);
      for (std::uint32_t k = 0; k < count; ++k)
        step.convert(items + k * step.size, size, run, target + 4 * k, 4 * count);
      // Indices just written are checked against the sink's vertex count, and problems go to
      // m_report.
      checkIndices(indices.data() + start, run * count, sink.vertexCount, m_report);
      if (sink.listCounts) {
        base::reserveForAppend(*sink.listCounts, run);
        // One length entry, narrowed to 16 bits, is added per record of the run.
        sink.listCounts->insert(sink.listCounts->end(), run, static_cast<std::uint16_t>(count));
      }
    }
  }

  template <class R>
  bool readPlannedInstance(const Element& element, std::uint64_t i, PlanTargets& targets, bool delivers, R& receiver) {
    // Targets are extended to include instance i before anything is stored at it.
    targets.reach(i + 1);
    if (delivers || DropsInstances<R>) receiver.beginInstance(static_cast<std::uint32_t>(i));
    for (const Step& step : m_steps) {
      if (!readPlannedProperty(element, step, i, targets, receiver)) return false;
    }
    return true;
  }

  template <class R>
  bool readPlannedProperty(const Element& element, const Step& step, std::uint64_t i, PlanTargets& targets,
                           R& receiver) {
    const PropertyPlan& plan = *step.plan;
    switch (plan.kind) {
      case PropertyPlan::Kind::skip:
        return skipProperty(*step.property);
      case PropertyPlan::Kind::deliver:
        return deliverProperty(element, *step.property, receiver);
      case PropertyPlan::Kind::scalar: {
        const std::uint8_t* bytes = m_window.require(step.size);
        if (!bytes) return false;
        step.convert(bytes, 0, 1, targets.at(plan.array, i, plan.offset), 0);
        m_window.advance(step.size);
        return true;
      }
      case PropertyPlan::Kind::indices:
      case PropertyPlan::Kind::itemList:
      case PropertyPlan::Kind::valueList:
        break;
    }
    std::uint32_t count = 0;
    if (!readCount(*step.property, count)) return false;
    // A sink takes any list up to its maximum length; longer lists fall through to the checks
    // below.
    if (plan.toSink() && count <= m_plan.sinks[plan.sink].maxLength) {
      if (!readIndexItems(step, count)) return false;
      storeList(m_plan.sinks[plan.sink], m_items.data(), count, m_report);
      return true;
    }
    // The window must be able to hold the whole list at once, or the list goes to the receiver
    // instead.
    if (plan.kind == PropertyPlan::Kind::valueList && count == plan.length &&
        std::uint64_t(count) * step.size <= m_window.capacity()) {
      // Stored only once every item is there, like a delivered list.
      const std::uint8_t* bytes = m_window.require(std::uint64_t(count) * step.size);
      if (!bytes) return false;
      step.convert(bytes, step.size, count, targets.at(plan.array, i, plan.offset), 4);
      m_window.advance(std::uint64_t(count) * step.size);
      return true;
    }
    // Any other length is the receiver's to judge.
    if (!readItems(*step.property, count)) return false;
    receiver.plyProperty(element, *step.property, m_values);
    return true;
  }

  bool readIndexItems(const Step& step, std::uint32_t count) {
    m_items.clear();
    return readBatches(*step.property, count, [&](const std::uint8_t* bytes, std::size_t done, std::size_t batch) {
      m_items.resize(done + batch);
      // Items are converted into 4-byte entries of m_items, batch by batch, before storeList sees
      // them.
      step.convert(bytes, step.size, batch, reinterpret_cast<std::byte*>(m_items.data() + done), 4);
    });
  }

  ByteWindow& m_window;
  DataEnd m_end;
  ValueArray m_values;
  ElementPlan m_plan;
  base::vector<Step> m_steps;
  base::vector<std::uint32_t> m_items;
  base::vector<std::uint32_t> m_runCounts;  ///< each list's length in the current uniform run
  BadIndexReport m_report;
  // Set per element, so reserveAhead can estimate how many instances are still to come.
  std::uint64_t m_elementCount = 0;
};

}  // namespace ply::detail
