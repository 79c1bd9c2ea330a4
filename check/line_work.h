#pragma once
// What one line does over a check's run, driven pass by pass by whichever thread runs the line:
// the probe of every pass (LineProber), or anything else a line may go through on the same grid.
// The threads know nothing else of it: they start and end its passes on the run's grid, and take
// its tally between two passes for a snapshot of the whole run.

#include <memory>

#include "check/line_interval.h"
#include "check/line_record.h"

namespace check {

// A line cut at the end of an interval: the interval, and the whole record as it stood there.
struct LineCut {
  LineInterval interval;
  LineRecord standing;
};

// What a snapshot of the run shows of one line, as its record stood after a number of passes;
// where the snapshot cuts the run's intervals, the cut besides.
struct LineTally {
  VerdictTally verdicts;
  std::shared_ptr<const LineCut> cut;
};

class LineWork {
 public:
  virtual ~LineWork() = default;

  // The pass's slot on the grid has come.
  virtual void StartPass() = 0;
  // The pass's wait is over: what arrived up to its deadline is taken in.
  virtual void EndPass() = 0;
  // The pass under way is cut off by the end of the run: nothing of it counts.
  virtual void AbandonPass() = 0;
  // After the last pass, unless the run was ended first: the tests that follow the probe on the
  // line, carried on in the thread's wait until TestsDone; AbandonTests where the run is asked
  // to end before.
  virtual void StartTests() {}
  virtual bool TestsDone() const { return true; }
  virtual void AbandonTests() {}
  // After the last pass and the tests, on the thread that ran the line: whatever is still open is
  // settled, and what the line itself reports is read into the record.
  virtual void Finish() = 0;

  virtual LineTally Tally() const = 0;
  // The tally where the snapshot cuts the run's intervals, with the line's interval that ends
  // here; a work that keeps none gives its tally alone.
  virtual LineTally CutTally() { return Tally(); }
};

}  // namespace check
