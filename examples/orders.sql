-- A small orders database for the examples. scripts/setup.sh builds it into
-- examples/data/orders.sqlite.

CREATE TABLE customer (
  cust_no    INTEGER PRIMARY KEY,
  company    TEXT NOT NULL,
  city       TEXT,
  country    TEXT
);

CREATE TABLE parts (
  part_no     INTEGER PRIMARY KEY,
  description TEXT NOT NULL,
  list_price  REAL NOT NULL,
  on_hand     INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE orders (
  order_no   INTEGER PRIMARY KEY,
  cust_no    INTEGER NOT NULL REFERENCES customer(cust_no),
  sale_date  TEXT NOT NULL,
  ship_via   TEXT
);

CREATE TABLE items (
  order_no   INTEGER NOT NULL REFERENCES orders(order_no),
  item_no    INTEGER NOT NULL,
  part_no    INTEGER NOT NULL REFERENCES parts(part_no),
  qty        INTEGER NOT NULL,
  discount   REAL NOT NULL DEFAULT 0,
  PRIMARY KEY (order_no, item_no)
);

INSERT INTO customer VALUES
  (1221, 'Kauai Dive Shoppe', 'Kapaa Kauai', 'US'),
  (1231, 'Unisco', 'Freeport', 'Bahamas'),
  (1351, 'Sight Diver', 'Kato Paphos', 'Cyprus'),
  (1354, 'Cayman Divers World Unlimited', 'Grand Cayman', 'British West Indies'),
  (1356, 'Tom Sawyer Diving Centre', 'Christiansted', 'US Virgin Islands'),
  (1380, 'Blue Jack Aqua Center', 'Waipahu', 'US');

INSERT INTO parts VALUES
  (900, 'Dive kayak', 1356.75, 24),
  (912, 'Underwater Diver Vehicle', 504.0, 16),
  (1313, 'Regulator System', 250.0, 143),
  (1314, 'Second Stage Regulator', 365.0, 97),
  (1316, 'Regulator System', 341.0, 52),
  (1320, 'Second Stage Regulator', 171.0, 82),
  (1328, 'Regulator System', 325.0, 41);

INSERT INTO orders VALUES
  (1003, 1351, '1988-04-12', 'UPS'),
  (1004, 1354, '1988-04-17', 'DHL'),
  (1005, 1356, '1988-04-20', 'Emery'),
  (1006, 1380, '1994-11-06', 'FedEx'),
  (1007, 1221, '1988-05-01', 'US Mail'),
  (1008, 1231, '1988-05-03', 'UPS');

INSERT INTO items VALUES
  (1003, 1, 1313, 5, 0),
  (1003, 2, 1314, 10, 0),
  (1004, 1, 900, 10, 0),
  (1004, 2, 1316, 8, 0),
  (1005, 1, 912, 2, 5),
  (1006, 1, 1320, 4, 0),
  (1007, 1, 1328, 12, 10),
  (1008, 1, 900, 1, 0);
