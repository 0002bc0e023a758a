-- The orders database of the examples as a PostgreSQL schema: the same
-- tables and rows as orders.sql, with the server's own types. Load it into
-- a database of its own, e.g.
--   createdb orders && psql -d orders -f examples/orders.pgsql
-- and name it in an alias (examples/aliases-postgresql.ini).

CREATE TABLE customer (
  cust_no    integer PRIMARY KEY,
  company    text NOT NULL,
  city       text,
  country    text
);

CREATE TABLE parts (
  part_no     integer PRIMARY KEY,
  description text NOT NULL,
  list_price  numeric(10, 2) NOT NULL,
  on_hand     integer NOT NULL DEFAULT 0
);

CREATE TABLE orders (
  order_no   integer PRIMARY KEY,
  cust_no    integer NOT NULL REFERENCES customer (cust_no),
  sale_date  date NOT NULL,
  ship_via   text
);

CREATE TABLE items (
  order_no   integer NOT NULL REFERENCES orders (order_no),
  item_no    integer NOT NULL,
  part_no    integer NOT NULL REFERENCES parts (part_no),
  qty        integer NOT NULL,
  discount   numeric(5, 2) NOT NULL DEFAULT 0,
  PRIMARY KEY (order_no, item_no)
);

INSERT INTO customer VALUES
  (1001, 'Harbor Lantern Supply', 'Port Elling', 'Norland'),
  (1002, 'Quillfeather Books', 'Ashcombe', 'Wessary'),
  (1003, 'Tamsin Rook Outfitters', 'Vellmar', 'Norland'),
  (1004, 'Copperleaf Kitchens', 'Brindle Bay', 'Ostmark'),
  (1005, 'Nine Pines Cycles', 'Larkhollow', 'Wessary'),
  (1006, 'Saltmarsh Tea Company', 'Eddersfield', 'Ostmark');

INSERT INTO parts VALUES
  (501, 'Folding workbench', 189.50, 24),
  (502, 'Cordless drill', 94.00, 16),
  (503, 'Chisel set', 42.75, 143),
  (504, 'Block plane', 58.00, 97),
  (505, 'Clamp pair', 21.40, 52),
  (506, 'Marking gauge', 17.25, 82),
  (507, 'Dovetail saw', 36.90, 41);

INSERT INTO orders VALUES
  (7001, 1003, '2024-03-04', 'Courier'),
  (7002, 1004, '2024-03-09', 'Post'),
  (7003, 1005, '2024-03-15', 'Freight'),
  (7004, 1006, '2024-04-02', 'Courier'),
  (7005, 1001, '2024-04-11', 'Pickup'),
  (7006, 1002, '2024-04-19', 'Post');

INSERT INTO items VALUES
  (7001, 1, 503, 5, 0),
  (7001, 2, 504, 10, 0),
  (7002, 1, 501, 10, 0),
  (7002, 2, 505, 8, 0),
  (7003, 1, 502, 2, 5),
  (7004, 1, 506, 4, 0),
  (7005, 1, 507, 12, 10),
  (7006, 1, 501, 1, 0);
