-- The article database datigenerali.sdb: the article table and the text table.
-- Column types follow the field table: 32-bit integers, Unicode texts of 510 characters,
-- long texts and a boolean. idx is the row's own number (INTEGER PRIMARY KEY, an alias of
-- the rowid): the program never writes it, so a new row gets the next free number.
CREATE TABLE pattcga (
  idx INTEGER PRIMARY KEY,
  NumArti INTEGER,
  DesArti VARCHAR(510),
  abile VARCHAR(510),
  TestoArti TEXT,
  usato BOOLEAN,
  NumCap INTEGER,
  DesCap VARCHAR(510),
  testomemo TEXT
);

-- One long-text column; the program only requires the table to exist.
CREATE TABLE testo (
  testo TEXT
);
