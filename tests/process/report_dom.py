#!/usr/bin/python3
"""Reads the report's DOM as the browser serialised it and prints what a
reader sees in it as plain lines, one fact a line, for a test to look for:

  vehicle N: NAME
  vehicle N SECTION charts: COUNT          (every section)
  vehicle N fuel AVERAGE|BEST|WORST: TEXT
  vehicle N fuel fill-up: CELLS...
  vehicle N costs year|month: CELLS...
  vehicle N costs TOTAL-COST|...: TEXT
  vehicle N trips year|mileage: CELLS...
  vehicle N fuel year: CELLS...
  vehicle N due: CELLS... [overdue]
  vehicle N SECTION skipped|read-as: TEXT
  units|damaged: TEXT
Cells are joined by " | "; a row of a class (a skipped fill-up, an overdue
date) ends in it, as " [skipped]"."""
import sys
from html.parser import HTMLParser

TABLES = {"fill-ups": "fuel fill-up", "fuel-years": "fuel year", "years": "costs year", "months": "costs month",
          "trip-years": "trips year", "mileage-log": "trips mileage", "due-dates": "due"}


class Reader(HTMLParser):
    def __init__(self):
        super().__init__()
        self.vehicle = 0
        self.section = None
        self.charts = {}
        self.stack = []          # open elements: (tag, class)
        self.text = None         # collecting text for the current fact
        self.fact = None
        self.row = None
        self.cell = None
        self.row_class = ""
        self.table = None
        self.in_list = None      # the class of the list of entries being read
        self.lines = []

    def classes(self, attrs):
        return dict(attrs).get("class", "") or ""

    def handle_starttag(self, tag, attrs):
        cls = self.classes(attrs)
        self.stack.append((tag, cls))
        if tag == "section" and cls == "vehicle":
            self.vehicle += 1
            self.section = None
        elif tag == "section" and self.vehicle:
            self.section = cls
            self.charts[(self.vehicle, cls)] = 0
        elif tag == "svg" and self.section:
            self.charts[(self.vehicle, self.section)] += 1
        elif tag == "h2" and self.vehicle:
            self.fact, self.text = "vehicle %d" % self.vehicle, ""
        elif tag == "dd" and cls:
            self.fact, self.text = "vehicle %d %s %s" % (self.vehicle, self.section, cls), ""
        elif tag == "table":
            self.table = TABLES.get(cls)
        elif tag == "tr" and self.table:
            self.row, self.row_class = [], cls
        elif tag in ("td",) and self.row is not None:
            self.cell = ""
        elif tag == "div" and cls in ("skipped", "read-as"):
            self.in_list = cls
        elif tag == "li" and self.in_list:
            self.fact, self.text = "vehicle %d %s %s" % (self.vehicle, self.section, self.in_list), ""
        elif tag == "p" and cls in ("units", "damaged"):
            self.fact, self.text = cls, ""

    def handle_endtag(self, tag):
        while self.stack:
            open_tag, _ = self.stack.pop()
            if open_tag == tag:
                break
        if tag in ("h2", "dd", "li", "p") and self.fact is not None:
            self.lines.append("%s: %s" % (self.fact, self.text.strip()))
            self.fact = self.text = None
        elif tag == "td" and self.cell is not None:
            self.row.append(self.cell.strip())
            self.cell = None
        elif tag == "tr" and self.row is not None:
            if self.row:
                mark = " [%s]" % self.row_class if self.row_class else ""
                cells = " | ".join(self.row).rstrip()
                self.lines.append("vehicle %d %s: %s%s" % (self.vehicle, self.table, cells, mark))
            self.row = None
        elif tag == "table":
            self.table = None
        elif tag == "div" and self.in_list:
            self.in_list = None
        elif tag == "section" and self.section:
            self.section = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
        elif self.text is not None:
            self.text += data


reader = Reader()
reader.feed(open(sys.argv[1], encoding="utf-8").read())
for (vehicle, section), count in sorted(reader.charts.items()):
    reader.lines.append("vehicle %d %s charts: %d" % (vehicle, section, count))
print("\n".join(reader.lines))
