-- Form letters the back office keeps; the counter edits the sales contract template (tipo 1),
-- whose markers "<<field>>" are filled when a contract is printed.
CREATE TABLE IF NOT EXISTS mala_direta (idMalaDireta BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE mala_direta ADD COLUMN IF NOT EXISTS `descricao` VARCHAR(50) NULL;
ALTER TABLE mala_direta ADD COLUMN IF NOT EXISTS `tipo` INT NULL;
ALTER TABLE mala_direta ADD COLUMN IF NOT EXISTS `texto` LONGTEXT NULL;
